#include "MapRanks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "DataSetRows.h"
#include "Driver.h"
#include "Exception.h"
#include "Filer.h"
#include "Gzip.h"
#include "KohonenNetwork.h"
#include "LabelRuns.h"
#include "MapBuilder.h"
#include "Ranks.h"
#include "StrCaseCmp.h"

namespace {

const char* const kUsage =
    "Usage: TesselMPI WeightFile LabelFile MapFile\n"
    "       TesselMPI --train [options] DataFile WeightFile";
const char* const kLocation = "TKohonenNetwork::BuildMap";

// What a rank tells rank 0 once it has read its range: the range's end
// (TDataSetRows::TRangeEnd) and whether its rows could all be mapped.
struct TShare {
  long long usable = 0;  // 0: the rank could not read or map its share
  long long from = 0;
  long long to = 0;
  long long rows = 0;
  long long lastRowEnd = 0;
  long long failed = 0;
  long long failedInHead = 0;
  long long headRows = 0;
  long long headEnd = 0;
  long long restFromHeadEnd = 0;
  long long gaveUp = 0;
  long long mapFault = 0;
  long long scanned = 0;
};
constexpr int kShareFields = sizeof(TShare) / sizeof(long long);

// What one rank holds of the run.
struct TRank {
  std::unique_ptr<TBasicNetwork> network;
  std::unique_ptr<TDataSetRows> rows;
  std::unique_ptr<TMapBuilder> builder;
  // Rank 0 adds its rows to `builder` directly; the others keep the labels
  // of their first chunk apart, since rank 0 may read those rows again.
  std::unique_ptr<TLabelRuns> head;
  std::unique_ptr<TLabelRuns> rest;
  TShare share;
  int threads = 1;
};

TFirstLabel FirstLabel(const TDataSetRows::TBlock& block, int row) {
  TFirstLabel label;
  label.present = block.labels1.Count(row) > 0;
  label.hasText = label.present;
  if (label.present) {
    label.text = block.labels1.Text(row, 0);
    label.weight = block.labels1.Weight(row, 0);
  }
  return label;
}

// The rows of `rows` (restricted to a range): into `builder` when `runs` is
// null, else their winners and labels into the runs, the first chunk's into
// `head`. False after a row without a winner.
bool MapRange(TDataSetRows& rows, TMapBuilder& builder, TLabelRuns* head, TLabelRuns* runs) {
  TDataSetRows::TBlock block;
  std::vector<TFirstLabel> labels;
  try {
    while (rows.Next(block)) {
      if (runs == nullptr) {
        labels.resize(static_cast<std::size_t>(block.rows));
        for (int r = 0; r < block.rows; ++r)
          labels[static_cast<std::size_t>(r)] = FirstLabel(block, r);
        builder.Add(block.numbers.data(), labels.data(), block.rows, block.first);
        continue;
      }
      // The head's rows come in blocks of their own, and its count grows
      // with them.
      const long long headRows = rows.RangeEnd().headRows;
      TLabelRuns& into = block.first < headRows && head != nullptr ? *head : *runs;
      const std::vector<int>& winners =
          builder.Winners(block.numbers.data(), block.rows, block.first);
      for (int r = 0; r < block.rows; ++r) {
        const TFirstLabel label = FirstLabel(block, r);
        if (label.present) into.Add(winners[static_cast<std::size_t>(r)], label.text, label.weight);
      }
    }
  } catch (const TException&) {
    return false;
  }
  return true;
}

// Standard output set aside while the guard lives: a reader that meets a
// fault may name it there first, and the whole file's run on rank 0 says it
// again, once.
class TSilence {
 public:
  TSilence() : saved_(std::cout.rdbuf(&null_)) {}
  ~TSilence() {
    std::cout.rdbuf(saved_);
    std::cout.clear();
  }
  TSilence(const TSilence&) = delete;
  TSilence& operator=(const TSilence&) = delete;

 private:
  struct TNull : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  TNull null_;
  std::streambuf* saved_;
};

// Whether every rank can read its own range of `name` where it lies: a
// regular file as it stands. A pipe (a FIFO, "-" taken as a name) can be
// read once by one reader, gzip data only from its start; for those, and for
// a file that cannot be read, rank 0 runs Tessel on the whole of it, which
// reads pipes and gzip data as Tessel does and reports what fails.
bool ReadableInRanges(const char* name) {
  struct stat info {};
  if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[2];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  close(fd);
  return got >= 0 && !IsGzip(head, static_cast<std::size_t>(got));
}

// Loads the map, opens the label file and reads and maps the rank's range.
// Anything that goes wrong leaves the share unusable: rank 0 then runs
// Tessel on the whole file, which meets the fault again and reports it.
void ReadShare(TRank& rank, const char* weightFile, const char* labelFile, int threads,
               std::size_t chunkBytes, int me, int ranks) {
  using tessel::strcasecmp;
  const TSilence silence;
  rank.threads = threads;
  try {
    FileTools networkTools;
    rank.network.reset(networkTools.LoadNetwork(weightFile));
    auto* map = dynamic_cast<TKohonenNetwork*>(rank.network.get());
    if (map == nullptr || strcasecmp(rank.network->GetNetworkType(), "Kohonen") != 0) return;
    rank.rows = TDataSetRows::Open(labelFile, threads, chunkBytes);
    TDataSetRows* rows = rank.rows.get();
    if (rows == nullptr || !rows->Table1() || rows->Table2() || !rows->Labels1()) return;
    if (rows->Size() == LLONG_MAX) return;  // a pipe: one reader reads it once
    rank.builder = std::make_unique<TMapBuilder>(*map, threads, kLocation);
    if (rows->Inputs() != rank.builder->Inputs()) return;

    const long long start = rows->DataStart();
    const long long bytes = rows->Size() - start;
    const auto bound = [&](int k) {
      if (k <= 0) return start;
      if (k >= ranks) return rows->Size();
      return rows->LineStartFrom(
          start + static_cast<long long>(static_cast<long double>(bytes) * k / ranks));
    };
    TShare& share = rank.share;
    share.from = bound(me);
    share.to = bound(me + 1);
    // Rank 0's range starts where the rows do: no guess there.
    rows->Restrict(share.from, share.to, me == 0);
    if (me != 0) {
      const int units = rank.builder->Codebook().Units();
      rank.head = std::make_unique<TLabelRuns>(units);
      rank.rest = std::make_unique<TLabelRuns>(units);
    }
    share.mapFault = !MapRange(*rows, *rank.builder, rank.head.get(), rank.rest.get());
    const TDataSetRows::TRangeEnd end = rows->RangeEnd();
    share.rows = end.rows;
    share.lastRowEnd = end.lastRowEnd;
    share.failed = end.failed;
    share.failedInHead = end.failedInHead;
    share.headRows = end.headRows;
    share.headEnd = end.headEnd;
    share.restFromHeadEnd = end.restFromHeadEnd;
    share.gaveUp = end.gaveUp;
    share.scanned = rows->Scanned();
    share.usable = 1;
  } catch (...) {
    // A fault of the files (thrown by the readers), memory, a thread: the
    // whole file's run reports what it has to report.
    rank.share.usable = 0;
  }
}

// What rank 0 does with a rank's labels.
enum TUse {
  kRestOnly = 0,  // rank 0 read the head again: the rank sends its rest
  kHeadAndRest = 1,
  kNone = 2,  // rank 0 read the whole range again
};

// The rows of [from, to) read again by rank 0, on its threads, where a row is
// known to start at `from`, into fresh runs; null when they could not be
// mapped.
std::unique_ptr<TLabelRuns> ReadAgain(TRank& rank0, const char* labelFile, std::size_t chunkBytes,
                                      long long from, long long to, TDataSetRows::TRangeEnd& end,
                                      long long& scanned) {
  std::unique_ptr<TDataSetRows> again = TDataSetRows::Open(labelFile, rank0.threads, chunkBytes);
  if (!again) return nullptr;
  again->Restrict(from, to, true);
  auto runs = std::make_unique<TLabelRuns>(rank0.builder->Codebook().Units());
  const bool mapped = MapRange(*again, *rank0.builder, nullptr, runs.get());
  scanned += again->Scanned();
  if (!mapped) return nullptr;
  end = again->RangeEnd();
  return runs;
}

// Rank 0's check of the ranges in order. Returns the last rank whose rows
// count, or -1 when the whole file must be mapped by one reader; fills
// `stitched` with the labels of the rows that rank 0 read again, and `use`
// with what each rank sends.
//
// A range whose guess failed is read again from where its rows really
// start: its head only, where the rank's reading after the head still
// holds, else all of it (a row, a comment or a label list that ran over the
// head, a head that gave up). Each such reading starts where the rows
// before it end and stops at the range's end, so rank 0 reads each byte
// once at most, on any file.
int PlanMerge(TRank& rank0, const std::vector<TShare>& shares, const char* labelFile,
              std::size_t chunkBytes, std::vector<std::unique_ptr<TLabelRuns>>& stitched,
              std::vector<int>& use, long long& scanned) {
  TDataSetRows& rows = *rank0.rows;
  const long long expected = rows.Rows();
  long long resume = rows.DataStart();  // where the next row really starts (or after)
  long long total = 0;
  for (int k = 0; k < static_cast<int>(shares.size()); ++k) {
    const TShare& s = shares[static_cast<std::size_t>(k)];
    if (s.usable == 0 || s.mapFault != 0) return -1;
    long long count = s.rows;
    long long end = s.lastRowEnd;
    bool failed = s.failed != 0;
    use[static_cast<std::size_t>(k)] = kHeadAndRest;
    if (resume >= s.to && k > 0) {
      // A row of an earlier range covers this one: what the rank read on
      // its guess (rows made up of a comment's text) is dropped.
      count = 0;
      failed = false;
      use[static_cast<std::size_t>(k)] = kNone;
    } else if (k > 0 && (resume > s.from || s.gaveUp != 0)) {
      // The range's guess failed, or its head could not tell: its first
      // rows are read again from where they really start, and the rest
      // holds if the head still ends where the rank's reading went on.
      const long long from = std::max(resume, s.from);
      const bool rest = s.headEnd < s.to;
      const bool keepRest = rest && s.gaveUp == 0 && from <= s.headEnd && s.failedInHead == 0 &&
                            s.restFromHeadEnd != 0;
      TDataSetRows::TRangeEnd a;
      std::unique_ptr<TLabelRuns> runs;
      if (keepRest) {
        runs = ReadAgain(rank0, labelFile, chunkBytes, from, s.headEnd, a, scanned);
        if (!runs) return -1;
      }
      if (keepRest && !a.failed && a.lastRowEnd <= s.headEnd) {
        count = a.rows + s.rows - s.headRows;
        end = s.rows > s.headRows ? s.lastRowEnd : a.lastRowEnd;
        use[static_cast<std::size_t>(k)] = kRestOnly;
      } else {
        runs = ReadAgain(rank0, labelFile, chunkBytes, from, s.to, a, scanned);
        if (!runs) return -1;
        count = a.rows;
        end = a.lastRowEnd;
        failed = a.failed;
        use[static_cast<std::size_t>(k)] = kNone;
      }
      stitched[static_cast<std::size_t>(k)] = std::move(runs);
    }
    total += count;
    if (total > expected) return -1;
    if (count > 0) resume = end;
    // The rows are all there: the end tags must follow, up to the end of
    // the file, and no later range holds anything of the table.
    if (total == expected) return rows.EndsAt(resume) ? k : -1;
    if (failed) return -1;
  }
  return -1;
}

}  // namespace

int RunMapRanks(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                MPI_Comm comm, std::size_t chunkBytes, TRanksReport* report) {
  const int me = RankOf(comm);
  const int ranks = RanksOf(comm);
  if (argc != 4) {
    if (me == 0) err << kUsage << '\n';
    return 1;
  }
  const char* const weightFile = argv[1];
  const char* const labelFile = argv[2];
  const char* const mapFile = argv[3];

  // Rank 0 looks, so that every rank takes the same way even where the
  // ranks see the files differently.
  int ranged = me == 0 && ReadableInRanges(weightFile) && ReadableInRanges(labelFile) ? 1 : 0;
  MPI_Bcast(&ranged, 1, MPI_INT, 0, comm);
  TRank rank;
  int threads = 1;
  if (ThreadsPerRank(comm, threads) && ranged != 0)
    ReadShare(rank, weightFile, labelFile, threads, chunkBytes, me, ranks);

  std::vector<TShare> shares(static_cast<std::size_t>(ranks));
  MPI_Gather(&rank.share, kShareFields, MPI_LONG_LONG, shares.data(), kShareFields, MPI_LONG_LONG,
             0, comm);

  // The plan, from rank 0: the last rank whose labels count (-1: the whole
  // file is mapped again by rank 0 alone), and which ranks send their heads.
  std::vector<int> plan(static_cast<std::size_t>(ranks) + 1, 0);
  std::vector<std::unique_ptr<TLabelRuns>> stitched(static_cast<std::size_t>(ranks));
  long long scanned = 0;
  if (me == 0) {
    for (const TShare& s : shares) scanned += s.scanned;
    std::vector<int> use(static_cast<std::size_t>(ranks), kHeadAndRest);
    plan[0] = shares[0].usable != 0
                  ? PlanMerge(rank, shares, labelFile, chunkBytes, stitched, use, scanned)
                  : -1;
    for (int k = 0; k < ranks; ++k)
      plan[static_cast<std::size_t>(k) + 1] = use[static_cast<std::size_t>(k)];
  }
  MPI_Bcast(plan.data(), ranks + 1, MPI_INT, 0, comm);
  const int last = plan[0];

  if (me != 0) {
    const int use = plan[static_cast<std::size_t>(me) + 1];
    if (me <= last && use != kNone) {
      if (use == kHeadAndRest) SendBytes(rank.head->Serialize(), 0, comm);
      SendBytes(rank.rest->Serialize(), 0, comm);
    }
    int status = 1;
    MPI_Bcast(&status, 1, MPI_INT, 0, comm);
    return status;
  }

  int status = 1;
  if (last < 0) {
    rank = TRank();  // the whole file's run needs the memory
    status = RunTessel(argc, argv, out, err, chunkBytes);
  } else {
    const int units = rank.builder->Codebook().Units();
    bool intact = true;
    for (int k = 1; k <= last; ++k) {
      const int use = plan[static_cast<std::size_t>(k) + 1];
      TLabelRuns runs(units);
      if (stitched[static_cast<std::size_t>(k)] != nullptr) {
        stitched[static_cast<std::size_t>(k)]->AddTo(*rank.builder);
      } else if (use == kHeadAndRest) {
        // Received even once the job is known broken: a rank left in its
        // send would never reach the end of the job.
        const std::string head = ReceiveBytes(k, comm);
        intact = intact && TLabelRuns::Parse(head, units, runs);
        if (intact) runs.AddTo(*rank.builder);
      }
      if (use == kNone) continue;
      const std::string rest = ReceiveBytes(k, comm);
      intact = intact && TLabelRuns::Parse(rest, units, runs);
      if (intact) runs.AddTo(*rank.builder);
    }
    // Bytes from a rank of this very job that do not parse: nothing the user
    // did can cause it, so it is not hidden.
    if (!intact) {
      err << "TesselMPI: a rank sent labels that do not parse\n";
      status = 1;
    } else {
      status = SaveMap(*rank.builder, labelFile, mapFile, err);
    }
  }
  if (report != nullptr) {
    report->wholeFile = last < 0;
    report->stitched = 0;
    report->scanned = scanned;
    for (const auto& s : stitched) report->stitched += s != nullptr;
  }
  MPI_Bcast(&status, 1, MPI_INT, 0, comm);
  return status;
}

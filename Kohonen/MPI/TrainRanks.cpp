#include "TrainRanks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

#include "Codebook.h"
#include "ExactSum.h"
#include "NewMap.h"
#include "Ranks.h"
#include "BatchTraining.h"
#include "MapQuality.h"
#include "MapStart.h"
#include "TrainArguments.h"
#include "TrainingRows.h"
#include "TrainingSet.h"

namespace {

const char* const kOnlineRefused =
    "TesselTrain: --training online cannot be shared among ranks: each of its steps needs the "
    "one before; train online with TesselTrain\n";

// Lane sums travel as 16 bytes each and add as integers: in any order, and
// so in whatever order MPI combines the ranks.
void AddLanes(void* in, void* inout, int* count, MPI_Datatype*) {
  const char* from = static_cast<const char*>(in);
  char* to = static_cast<char*>(inout);
  for (int k = 0; k < *count; ++k) {
    TLane a = 0, b = 0;  // copied: MPI's buffers need not be aligned for __int128
    std::memcpy(&a, from + k * sizeof a, sizeof a);
    std::memcpy(&b, to + k * sizeof b, sizeof b);
    b += a;
    std::memcpy(to + k * sizeof b, &b, sizeof b);
  }
}

class TLaneReduction {
 public:
  TLaneReduction() {
    MPI_Type_contiguous(static_cast<int>(sizeof(TLane)), MPI_BYTE, &type_);
    MPI_Type_commit(&type_);
    MPI_Op_create(&AddLanes, 1, &op_);
  }
  ~TLaneReduction() {
    MPI_Op_free(&op_);
    MPI_Type_free(&type_);
  }
  TLaneReduction(const TLaneReduction&) = delete;
  TLaneReduction& operator=(const TLaneReduction&) = delete;

  void SumOverRanks(std::vector<TLane>& lanes, MPI_Comm comm) const {
    MPI_Allreduce(MPI_IN_PLACE, lanes.data(), static_cast<int>(lanes.size()), type_, op_, comm);
  }

 private:
  MPI_Datatype type_;
  MPI_Op op_;
};

// Rank 0's word, the same on every rank. The others wait for it while rank
// 0 reads the file on every core of its node, or writes the weight file:
// they poll with pauses, where MPI_Bcast would spin on a core of their own.
int FromFirst(int value, MPI_Comm comm) {
  MPI_Request request;
  MPI_Ibcast(&value, 1, MPI_INT, 0, comm, &request);
  for (int done = 0;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return value;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The first row, counted over the whole file, that some rank found without
// a winner, or -1.
long long FirstLostRow(long long lost, MPI_Comm comm) {
  long long row = lost < 0 ? LLONG_MAX : lost;
  MPI_Allreduce(MPI_IN_PLACE, &row, 1, MPI_LONG_LONG, MPI_MIN, comm);
  return row == LLONG_MAX ? -1 : row;
}

// --threads on the line, before a "--" that ends the options.
bool ThreadsGiven(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) return true;
  }
  return false;
}

// What rank 0 chose and every rank needs: the completed options, the size of
// the rows and the starting weights.
struct TPlan {
  TTrainOptions options;
  long long rows = 0;
  int inputs = 0;
  std::vector<double> weights;  // unit after unit
};

void SharePlan(TPlan& plan, MPI_Comm comm) {
  TTrainOptions& o = plan.options;
  long long head[8] = {plan.rows,
                       plan.inputs,
                       static_cast<long long>(o.grid.size()),
                       o.epochs.value_or(0),
                       static_cast<long long>(o.init),
                       static_cast<long long>(o.neighbourhood),
                       static_cast<long long>(o.topology.shape),
                       o.topology.toroidal ? 1 : 0};
  MPI_Bcast(head, 8, MPI_LONG_LONG, 0, comm);
  plan.rows = head[0];
  plan.inputs = static_cast<int>(head[1]);
  o.grid.resize(static_cast<std::size_t>(head[2]));
  o.epochs = static_cast<int>(head[3]);
  o.init = static_cast<TInit>(head[4]);
  o.neighbourhood = static_cast<TNeighbourhood>(head[5]);
  o.topology = {static_cast<TGridShape>(head[6]), head[7] != 0};
  o.training = TTraining::Batch;
  MPI_Bcast(o.grid.data(), static_cast<int>(o.grid.size()), MPI_INT, 0, comm);
  double radii[2] = {o.radiusStart.value_or(0.0), o.radiusEnd.value_or(0.0)};
  MPI_Bcast(radii, 2, MPI_DOUBLE, 0, comm);
  o.radiusStart = radii[0];
  o.radiusEnd = radii[1];
  long long units = 1;
  for (int size : o.grid) units *= size;
  plan.weights.resize(static_cast<std::size_t>(units * plan.inputs));
  MPI_Bcast(plan.weights.data(), static_cast<int>(plan.weights.size()), MPI_DOUBLE, 0, comm);
}

// Rank r's rows are [r * rows / ranks, (r + 1) * rows / ranks).
long long FirstRowOf(int rank, long long rows, int ranks) { return rows * rank / ranks; }

// Each rank's share of the whole set, which only rank 0 holds.
TTrainingSet ShareRows(const std::optional<TTrainingSet>& whole, const TPlan& plan, int rank,
                       int ranks, MPI_Comm comm) {
  MPI_Datatype row;
  MPI_Type_contiguous(plan.inputs, MPI_DOUBLE, &row);
  MPI_Type_commit(&row);
  std::vector<int> counts(static_cast<std::size_t>(ranks)), starts(static_cast<std::size_t>(ranks));
  for (int r = 0; r < ranks; ++r) {
    starts[r] = static_cast<int>(FirstRowOf(r, plan.rows, ranks));
    counts[r] = static_cast<int>(FirstRowOf(r + 1, plan.rows, ranks) - starts[r]);
  }
  std::vector<double> mine(static_cast<std::size_t>(counts[rank]) *
                           static_cast<std::size_t>(plan.inputs));
  MPI_Scatterv(whole ? whole->Row(0) : nullptr, counts.data(), starts.data(), row, mine.data(),
               counts[rank], row, 0, comm);
  MPI_Type_free(&row);
  return TTrainingSet(counts[rank], plan.inputs, std::move(mine));
}

// The column ranges of all ranks' rows, the same layout everywhere.
TLaneLayout SharedLayout(const TTrainingSet& set, MPI_Comm comm) {
  TLaneLayout::TRange range =
      TLaneLayout::Scan(set.Rows() > 0 ? set.Row(0) : nullptr, set.Rows(), set.Inputs());
  MPI_Allreduce(MPI_IN_PLACE, range.low.data(), set.Inputs(), MPI_INT, MPI_MIN, comm);
  MPI_Allreduce(MPI_IN_PLACE, range.high.data(), set.Inputs(), MPI_INT, MPI_MAX, comm);
  return TLaneLayout(range);
}

}  // namespace

int RunTrainRanks(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  MPI_Comm comm) {
  const int rank = RankOf(comm);
  const int ranks = RanksOf(comm);
  const bool first = rank == 0;
  // Every rank parses the same line and takes the same way out of it.
  TCommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const TUsageError& e) {
    if (first) err << UsageFailureText(e.message);
    return 1;
  }
  if (line.help || line.version) {
    if (first) out << (line.help ? HelpText() : VersionText());
    return 0;
  }
  if (line.options.training == TTraining::Online) {
    if (first) err << kOnlineRefused;
    return 1;
  }
  // Threads change the speed only; unless given, each rank takes its share
  // of its node (the parser has refused a bad TESSEL_THREADS by then).
  int threads = line.options.threads;
  if (ThreadsPerRank(comm, threads) && !ThreadsGiven(args)) line.options.threads = threads;

  // Rank 0 alone reads the file, chooses and initialises, as TesselTrain
  // does: the principal axes and the defaults need every row.
  std::optional<TTrainingSet> whole;
  TPlan plan;
  std::string failure;
  if (first) {
    try {
      std::vector<std::string> notes;
      whole.emplace(ReadTrainingRows(line.dataFile, line.table, line.options.threads, &notes));
      if (!line.quiet)
        for (const std::string& note : notes) err << "TesselTrain: " << note << '\n';
      TTrainedMap started = StartCommandLineMap(line, *whole);
      plan.options = started.options;
      plan.rows = whole->Rows();
      plan.inputs = whole->Inputs();
      const TCodebook start = TCodebook::ReadWeights(*started.map);
      plan.weights.assign(start.UnitMajor(), start.UnitMajor() + start.Units() * start.Inputs());
    } catch (const TUsageError& e) {
      failure = "TesselTrain: " + e.message + '\n';
    } catch (const std::bad_alloc&) {
      failure = kNoMemoryText;
    }
  }
  if (FromFirst(failure.empty() ? 0 : 1, comm) != 0) {
    if (first) err << failure;
    return 1;
  }
  SharePlan(plan, comm);
  plan.options.threads = line.options.threads;
  const TTrainingSet set = ShareRows(whole, plan, rank, ranks, comm);
  whole.reset();  // from here on rank 0 too holds its own share only
  const long long firstRow = FirstRowOf(rank, plan.rows, ranks);

  const std::unique_ptr<TKohonenNetwork> map = NewMap(plan.inputs, plan.options.grid);
  map->topology = plan.options.topology;
  const int units = map->layers[2]->numNeurons;
  TCodebook codebook(plan.inputs, units, plan.weights);
  const TLaneLayout layout = SharedLayout(set, comm);
  const TLaneReduction reduction;
  TBatchEpochs epochs(*map, set, layout, plan.options);
  TUnitSums sums(units, layout.Lanes());
  for (int epoch = 0; epoch < *plan.options.epochs; ++epoch) {
    const int lost = epochs.Sum(codebook, sums);
    const long long lostRow = FirstLostRow(lost < 0 ? -1 : firstRow + lost, comm);
    if (lostRow >= 0) {
      if (first) err << NoWinnerText(line.dataFile, lostRow);
      return 1;
    }
    reduction.SumOverRanks(sums.sums, comm);
    MPI_Allreduce(MPI_IN_PLACE, sums.counts.data(), units, MPI_LONG_LONG, MPI_SUM, comm);
    epochs.Update(epoch, sums, codebook);
  }
  codebook.Store(*map);
  map->trainedWith = TrainedWith(plan.options.neighbourhood);

  if (first) {
    try {
      SaveTrainedMap(*map, line.weightFile);
    } catch (const TUsageError& e) {
      failure = "TesselTrain: " + e.message + '\n';
    }
  }
  if (FromFirst(failure.empty() ? 0 : 1, comm) != 0) {
    if (first) err << failure;
    return 1;
  }
  if (line.quiet) return 0;

  TQualitySums quality;
  long long lost = -1;
  try {
    quality = MeasureSums(*map, set, plan.options.threads);
  } catch (const TNoWinner& e) {
    lost = firstRow + e.row;
  }
  lost = FirstLostRow(lost, comm);
  if (lost >= 0) {
    if (first) err << NoWinnerText(line.dataFile, lost);
    return 1;
  }
  reduction.SumOverRanks(quality.distance, comm);
  long long counts[2] = {quality.apart, quality.rows};
  MPI_Allreduce(MPI_IN_PLACE, counts, 2, MPI_LONG_LONG, MPI_SUM, comm);
  quality.apart = counts[0];
  quality.rows = counts[1];
  if (first)
    out << ResultText(plan.options, plan.rows, QualityOf(quality), !line.initialFile.empty());
  return 0;
}

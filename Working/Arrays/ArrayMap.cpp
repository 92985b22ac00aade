#include "ArrayMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include <unistd.h>

#include "BufferedReader.h"
#include "Exception.h"
#include "Filer.h"
#include "InputFile.h"
#include "MapBuilder.h"
#include "GridDistances.h"
#include "MapGrid.h"
#include "MapStart.h"
#include "NewMap.h"
#include "ParseTools.h"
#include "Random.h"
#include "ThreadCount.h"
#include "TrainSettings.h"
#include "UMatrix.h"
#include "WorkerPool.h"

namespace {

[[noreturn]] void RefuseRow(const TRowBlock& rows, long long row, const char* what) {
  throw TArrayError{std::string(rows.name) + "[" + std::to_string(row) + "] " + what, row};
}

const char* const kTooFar =
    "lies too far from every unit: no unit is nearer than the winner rule's limit of 1e30";

void CheckInputs(const TRowBlock& rows, int inputs) {
  if (rows.inputs != inputs)
    throw TArrayError{std::string(rows.name) + " has " + std::to_string(rows.inputs) + " columns, the map takes " +
                      std::to_string(inputs) + " inputs"};
}

// Rows [from, to) in batches that share each load of the weights, each batch
// hinted with the previous winner, as the map operations walk a table. The
// first row without a winner, or -1.
int FindRun(const TWinnerSearch& search, const TRowBlock& rows, int from, int to, int* winners) {
  constexpr int kBatch = 64;
  const double* batch[kBatch];
  int hint = -1;
  for (int r = from; r < to; r += kBatch) {
    const int n = std::min(kBatch, to - r);
    for (int k = 0; k < n; ++k) {
      batch[k] = rows.Row(r + k);
    }
    search.FindMany(batch, n, hint, winners + r);
    for (int k = 0; k < n; ++k)
      if (winners[r + k] < 0) return r + k;
    hint = winners[r + n - 1];
  }
  return -1;
}

// Rows [from, to) answered in batches; the first row no unit wins, or -1.
int AnswerRun(const TCodebook& codebook, const TWinnerSearch& search, const TRowBlock& rows,
              int from, int to, bool second, TRowAnswer* answers) {
  constexpr int kBatch = 64;
  const double* batch[kBatch];
  for (int r = from; r < to; r += kBatch) {
    const int n = std::min(kBatch, to - r);
    for (int k = 0; k < n; ++k) batch[k] = rows.Row(r + k);
    AnswerRows(codebook, search, batch, n, second, answers + r);
    for (int k = 0; k < n; ++k)
      if (answers[r + k].unit < 0) return r + k;
  }
  return -1;
}

std::string FileMessage(const std::string& fileName, const TInterchangeError& e) {
  return (e.file.empty() ? fileName : e.file) + PlaceOf(e) + ": " + e.message;
}

// Random initialisation and online training draw from the process
// generator. Each training here gets the sequence a fresh process starts
// with, as each run of TesselTrain does; the process's own state is put back
// afterwards, and trainings that draw take turns.
class TFreshGenerator {
 public:
  TFreshGenerator() : lock_(Turn()), saved_(ProcessRandom()) { ProcessRandom() = TRandom(); }
  ~TFreshGenerator() { ProcessRandom() = saved_; }
  TFreshGenerator(const TFreshGenerator&) = delete;
  TFreshGenerator& operator=(const TFreshGenerator&) = delete;

 private:
  static std::mutex& Turn() {
    static std::mutex turn;
    return turn;
  }
  std::lock_guard<std::mutex> lock_;
  TRandom saved_;
};

}  // namespace

// The threads of Winners, kept from call to call: a call on a few thousand
// rows takes less time than starting them. One call at a time uses them; a
// call that finds them busy (another thread of the caller's) starts its own.
struct TArrayMap::TThreads {
  std::mutex turn;
  int started = 0;    // the threads `pool` was asked for
  pid_t process = 0;  // the process that started it
  std::unique_ptr<TWorkerPool> pool;

  // Runs `work` on `chunks` chunks with up to `threads` threads.
  void Run(int threads, int chunks, const std::function<void(int, int)>& work) {
    std::unique_lock<std::mutex> lock(turn, std::try_to_lock);
    if (!lock.owns_lock()) {
      TWorkerPool(threads).Run(chunks, work);
      return;
    }
    // A child forked from the caller has the pool without its threads,
    // which it must neither wait for nor join: that pool is left alone.
    if (pool && process != getpid()) static_cast<void>(pool.release());
    if (!pool || started != threads) {
      pool.reset();
      pool = std::make_unique<TWorkerPool>(threads);
      started = threads;
      process = getpid();
    }
    pool->Run(chunks, work);
  }
};

TArrayMap::TArrayMap(std::unique_ptr<TKohonenNetwork> map, const std::string& source)
    : map_(std::move(map)), threads_(std::make_unique<TThreads>()) {
  try {
    codebook_ = std::make_unique<const TCodebook>(TCodebook::Read(*map_, "TArrayMap"));
  } catch (const TException& e) {
    throw TArrayFileError{source + ": " + e.message.value_or("Invalid Map") +
                          ": its grid does not cover the map layer, or it has no map weights"};
  }
  search_ = std::make_unique<const TWinnerSearch>(*codebook_);
}

TArrayMap::TArrayMap(int units, int inputs, const double* unitMajor,
                     const std::vector<long long>& grid, const TTopology& topology)
    : threads_(std::make_unique<TThreads>()) {
  if (units < 1 || inputs < 1)
    throw TArrayError{"weights must hold at least one unit (row) and one input (column)"};
  if (grid.empty() || grid.size() > static_cast<std::size_t>(FileTools::kMaxGridDimensions))
    throw TArrayError{"grid must have from 1 to " + std::to_string(FileTools::kMaxGridDimensions) +
                      " dimensions"};
  long long cells = 1;
  std::string text;
  for (long long size : grid) {
    if (size < 1) throw TArrayError{"grid sizes must be at least 1"};
    cells = std::min(cells * std::min(size, 1LL << 31), 1LL << 31);
    text += (text.empty() ? "" : "x") + std::to_string(size);
  }
  if (cells != units)
    throw TArrayError{"grid " + text + " does not hold the " + std::to_string(units) +
                      " units of weights"};
  const std::size_t count = static_cast<std::size_t>(units) * static_cast<std::size_t>(inputs);
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(unitMajor[k]))
      throw TArrayError{"weights[" + std::to_string(k / static_cast<std::size_t>(inputs)) +
                        "] holds a value that is not a finite number"};
  const std::vector<int> sizes(grid.begin(), grid.end());
  const std::string fault = TopologyFault(topology, sizes);
  if (!fault.empty()) throw TArrayError{fault};
  map_ = NewMap(inputs, sizes);
  map_->topology = topology;
  TCodebook(inputs, units, std::vector<double>(unitMajor, unitMajor + count)).Store(*map_);
  codebook_ = std::make_unique<const TCodebook>(TCodebook::Read(*map_, "TArrayMap"));
  search_ = std::make_unique<const TWinnerSearch>(*codebook_);
}

TArrayMap::TArrayMap(TArrayMap&&) noexcept = default;
TArrayMap& TArrayMap::operator=(TArrayMap&&) noexcept = default;
TArrayMap::~TArrayMap() = default;

TArrayMap TArrayMap::Load(const std::string& fileName) {
  std::unique_ptr<TKohonenNetwork> map;
  try {
    map = OpenMap(fileName).map;
  } catch (const TKindError& e) {
    throw TArrayFileError{fileName + ": the file " + e.message, fileName};
  } catch (const TInterchangeError& e) {
    throw TArrayFileError{FileMessage(fileName, e), e.file.empty() ? fileName : e.file, e.line, e.column};
  }
  return TArrayMap(std::move(map), fileName);
}

void TArrayMap::Save(const std::string& fileName) const {
  try {
    FileTools().SaveNetwork(fileName.c_str(), map_.get());
  } catch (const FileTools::Error& e) {
    throw TArrayFileError{fileName + ": cannot write the file: " + e.message};
  }
}

std::string TArrayMap::NetworkText() const {
  std::ostringstream text;
  try {
    FileTools().WriteNetwork(text, map_.get());
  } catch (const FileTools::Error& e) {
    throw TArrayError{"the map cannot be written as a network file: " + e.message};
  }
  return text.str();
}

TArrayMap TArrayMap::FromState(const std::string& network, const std::vector<double>& weights,
                               TKohonenNetwork::TTrainedWith trainedWith) {
  std::unique_ptr<TBasicNetwork> net;
  try {
    TBufferedReader in(network);
    net.reset(FileTools().ParseNetwork(in));
  } catch (const FileTools::Error& e) {
    throw TArrayError{"the state's network file, line " + std::to_string(e.line) + ": " + e.message};
  }
  auto* read = dynamic_cast<TKohonenNetwork*>(net.get());
  if (read == nullptr) throw TArrayError{"the state's network is not a Kohonen map"};
  std::unique_ptr<TKohonenNetwork> map(read);
  net.release();
  std::optional<TCodebook> kept;
  try {
    kept.emplace(TCodebook::Read(*map, "TArrayMap"));
  } catch (const TException&) {
    throw TArrayError{"the state's network file is not a map's: its grid does not cover the map layer"};
  }
  const TCodebook& codebook = *kept;
  const std::size_t count = static_cast<std::size_t>(codebook.Units()) * codebook.Inputs();
  if (weights.size() != count)
    throw TArrayError{"the state holds " + std::to_string(weights.size()) + " weights, its map " +
                      std::to_string(count)};
  for (const double w : weights)
    if (!std::isfinite(w)) throw TArrayError{"the state holds a weight that is not a finite number"};
  TCodebook(codebook.Inputs(), codebook.Units(), weights).Store(*map);
  map->trainedWith = trainedWith;
  return TArrayMap(std::move(map), "the state");
}

// Rows to a chunk of work that a stop check waits for: about 2^24 weights
// read, some milliseconds on any map.
static int StopChunkRows(const TCodebook& codebook) {
  const long long weights = static_cast<long long>(codebook.Units()) * codebook.Inputs();
  return static_cast<int>(std::max(64LL, std::min(1LL << 20, (1LL << 24) / std::max(1LL, weights))));
}

void TArrayMap::ShareRows(const TRowBlock& rows, int threads,
                          const std::function<int(int, int)>& find, const TStopCheck& stop) const {
  // Runs of at least a few thousand rows: fewer do not pay for a thread.
  constexpr int kLeastRun = 4096;
  int runs = std::max(1, std::min(threads, rows.rows / kLeastRun));
  // Each row's answer is its own, so smaller runs change nothing but how
  // often the caller's thread comes by the check.
  if (stop) runs = std::max(runs, Chunks(rows.rows, StopChunkRows(*codebook_)));
  std::vector<int> faults(static_cast<std::size_t>(runs), -1);
  const auto bound = [&](int k) {
    return static_cast<int>(static_cast<long long>(rows.rows) * k / runs);
  };
  const auto findRun = [&](int k, int thread) {
    if (thread == 0 && stop) stop();
    faults[static_cast<std::size_t>(k)] = find(bound(k), bound(k + 1));
  };
  if (runs == 1 || threads <= 1)
    for (int k = 0; k < runs; ++k) findRun(k, 0);
  else
    threads_->Run(std::min(threads, kMaxThreads), runs, findRun);
  for (int fault : faults)  // runs in row order: the first fault is the first row at fault
    if (fault >= 0) RefuseRow(rows, fault, kTooFar);
}

void TArrayMap::Winners(const TRowBlock& rows, int* winners, int threads,
                        const TStopCheck& stop) const {
  CheckInputs(rows, Inputs());
  CheckFiniteRows(rows);  // first, as every operation here checks them
  ShareRows(rows, threads,
            [&](int from, int to) { return FindRun(*search_, rows, from, to, winners); }, stop);
}

void TArrayMap::Answers(const TRowBlock& rows, bool second, TRowAnswer* answers,
                        int threads, const TStopCheck& stop) const {
  CheckInputs(rows, Inputs());
  CheckFiniteRows(rows);
  ShareRows(rows, threads, [&](int from, int to) {
    return AnswerRun(*codebook_, *search_, rows, from, to, second, answers);
  }, stop);
}

TMapQuality TArrayMap::Quality(const TRowBlock& rows, int threads, const TStopCheck& stop) const {
  CheckInputs(rows, Inputs());
  CheckFiniteRows(rows);  // a NaN distance would take a place under the winner rule
  const TTrainingSet set(rows.rows, rows.inputs,
                         std::vector<double>(rows.values, rows.Row(rows.rows)));
  try {
    return MeasureMap(*map_, set, threads, stop);
  } catch (const TNoWinner& e) {
    RefuseRow(rows, e.row, kTooFar);
  }
}

std::vector<double> TArrayMap::UMatrix() const { return UnitDistances(*codebook_); }

std::unique_ptr<Data> TArrayMap::BuildMap(const TRowBlock& rows, std::vector<TLabelList> labels,
                                          const TStopCheck& stop) const {
  CheckInputs(rows, Inputs());
  const std::unique_ptr<Data> table = TableOf(rows, &labels);
  std::unique_ptr<Data> result;
  try {
    if (stop) {
      // BuildMap's own builder, fed in chunks in row order with the check
      // between them: the same winners, sums and records.
      TMapBuilder builder(*map_, 1, "TKohonenNetwork::BuildMap");
      const int chunk = StopChunkRows(*codebook_);
      for (int first = 0; first < rows.rows; first += chunk) {
        stop();
        const int count = std::min(chunk, rows.rows - first);
        const std::vector<int>& winners = builder.Winners(rows.Row(first), count, first);
        for (int k = 0; k < count; ++k) {
          const TLabelList* list = nullptr;  // the table holds the labels now
          table->GetLabels(first + k, list);
          builder.Win(winners[static_cast<std::size_t>(k)], list);
        }
      }
      result.reset(builder.Table());
    } else {
      result.reset(map_->BuildMap(table.get(), nullptr));
    }
  } catch (const TException& e) {
    const TKQstructure* row = e.details ? e.details->Find("row") : nullptr;
    if (row != nullptr) RefuseRow(rows, std::strtol(row->head.c_str(), nullptr, 10), kTooFar);
    throw TArrayError{e.message.value_or("the map cannot take these rows")};
  }
  std::vector<int> cell(Grid().size());
  for (int unit = 0; unit < result->GetNumRows(); ++unit) {
    const TLabelList* list = nullptr;
    result->GetLabels(unit, list);
    if (list == nullptr) continue;
    for (const TLabel& label : *list) {
      if (std::isfinite(label.weight)) continue;
      Coordinates(unit, cell.data());
      std::string where;
      for (int c : cell) where += (where.empty() ? "" : ", ") + std::to_string(c);
      throw TArrayError{"the weights of label \"" + label.text.value_or("") +
                        "\" won by map unit (" + where + ") add up to more than a double holds"};
    }
  }
  return result;
}

TArrayMap TrainArrayMap(const TRowBlock& rows, const TTrainSettings& settings,
                        const TSettingNames& names, const TProgress& progress,
                        const TStopCheck& stop) {
  if (rows.rows < 1 || rows.inputs < 1)
    throw TArrayError{std::string(rows.name) + " must hold at least one row and one column"};
  CheckFiniteRows(rows);
  const TTrainingSet set(rows.rows, rows.inputs,
                         std::vector<double>(rows.values, rows.Row(rows.rows)));
  if (!(set.SquaredSpan() < kMaxSquaredSpan))
    throw TArrayError{
        std::string("the values of ") + rows.name +
        " lie too far apart to measure distances between them; scale the data"};
  try {
    TTrainOptions given = CheckTrainSettings(settings, names);
    given.stop = stop;
    std::unique_ptr<TFreshGenerator> fresh;
    if (given.init == TInit::Random || given.training == TTraining::Online)
      fresh = std::make_unique<TFreshGenerator>();
    TTrainedMap trained = TrainNewMap(set, given, progress, names);
    return TArrayMap(std::move(trained.map), "the trained map");
  } catch (const TSettingError& e) {
    throw TArrayError{e.message};
  } catch (const TUsageError& e) {
    throw TArrayError{e.message};
  } catch (const TNoWinner& e) {
    RefuseRow(rows, e.row, kTooFar);
  }
}

void SaveMapTable(const std::string& fileName, const Data& table) {
  if (FileTools().SaveDataSets(fileName.c_str(), &table, nullptr) != SUCCESS)
    throw TArrayFileError{fileName + ": cannot write the file"};
}

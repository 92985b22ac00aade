#include "TrainArguments.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>

#include "BatchTraining.h"
#include "DataSetRows.h"
#include "Exception.h"
#include "Filer.h"
#include "MapStart.h"
#include "OnlineTraining.h"
#include "ParseTools.h"
#include "ThreadCount.h"
#include "ToolArguments.h"

namespace {

constexpr const char* kVersion = "TesselTrain 1.0";
constexpr const char* kUsage = "Usage: TesselTrain [options] DataFile WeightFile\n";

constexpr const char* kHelp =
    "\n"
    "Trains a Kohonen self-organizing map on the inputs of the data set file\n"
    "DataFile (its outputs and labels are not read) and writes it to WeightFile\n"
    "as a network file that Tessel loads. DataFile may also be a CSV, SOM_PAK\n"
    "data or ESOM .lrn file, recognised from its content.\n"
    "\n"
    "Options (what is left out is chosen from the data):\n"
    "  --grid SIZES             grid sizes joined by 'x', such as 10x8 or 6x6x4;\n"
    "                           default about 5*sqrt(rows) units on two dimensions\n"
    "                           in the proportions of the data's spread\n"
    "  --init linear|random     linear (default): spread along the leading principal\n"
    "                           axes of the data; random: uniform within each\n"
    "                           input's range (batch training orders a random map\n"
    "                           less reliably than online training does); data\n"
    "                           of more than 1000 inputs needs --grid and random\n"
    "  --training batch|online  batch (default): all rows at once per epoch;\n"
    "                           online: one row at a time, in shuffled order\n"
    "  --neighbourhood gaussian|bubble\n"
    "                           default gaussian\n"
    "  --radius-start R         neighbourhood radius in grid steps at the start;\n"
    "                           default a quarter of the longest side (half after\n"
    "                           random initialisation), at least 1\n"
    "  --radius-end R           radius at the end, at most the start; default 1,\n"
    "                           or the start when that is smaller\n"
    "  --epochs N               passes over the rows; default 50*units/rows, at\n"
    "                           least 10 and at most 1000, twice that after random\n"
    "                           initialisation\n"
    "  --rate A                 online: learning rate at the start, 0 < A <= 1;\n"
    "                           default 0.5\n"
    "  --rate-decay linear|inverse\n"
    "                           online: linear falls to 0, inverse to 1/101 of the\n"
    "                           start; default inverse\n"
    "  --threads N              threads for reading, training and the measures;\n"
    "                           default the CPUs this process may use, at most\n"
    "                           TESSEL_THREADS. The map is the same for any number.\n"
    "  --columns LIST           CSV input columns: names, 1-based numbers and\n"
    "                           ranges N-M; default every numeric column\n"
    "  --label NAME|NUMBER      CSV label column, left out of the inputs, or none\n"
    "  --delimiter C            CSV field separator, one character or \"tab\"\n"
    "  --header, --no-header    the CSV's first row is, or is not, a header\n"
    "  --quiet                  print nothing but errors\n"
    "  --help                   show this text\n"
    "  --version                show the version\n"
    "\n"
    "At the end TesselTrain prints the quantization error (the mean Euclidean\n"
    "distance from a row to its best unit) and the topographic error (the share\n"
    "of rows whose best and second-best units are not neighbours on the grid).\n"
    "The same data and options always give the same map file.\n";

constexpr int kMaxEpochs = 1000000;

[[noreturn]] void Refuse(std::string message) { throw TUsageError{std::move(message)}; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Twelve digits: enough to tell a size that is too large from one that is
// not a number, and no product of a size with a valid unit count overflows.
constexpr long long kLongestWhole = 999999999999LL;

// Digits only: no sign, no blanks, no exponent.
bool ParseWhole(const std::string& text, long long limit, long long& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= limit;
}

bool ParseReal(const std::string& text, double& value) {
  // strtod would skip leading blanks; an option value has none.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(value);
}

std::vector<int> ParseGrid(const std::string& text) {
  std::vector<int> grid;
  long long units = 1;
  std::size_t from = 0;
  for (;;) {
    const std::size_t x = text.find('x', from);
    const std::string part = text.substr(from, x == std::string::npos ? std::string::npos : x - from);
    long long size = 0;
    if (!ParseWhole(part, kLongestWhole, size))
      Refuse("--grid: " + Quoted(text) + " is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4");
    if (size < 1) Refuse("--grid: " + Quoted(text) + ": every size must be at least 1");
    units = std::min(units * size, static_cast<long long>(kMaxUnits) + 1);
    grid.push_back(static_cast<int>(std::min<long long>(size, kMaxUnits)));
    if (x == std::string::npos) break;
    from = x + 1;
  }
  if (units > kMaxUnits)
    Refuse("--grid: " + Quoted(text) + " has more than " + std::to_string(kMaxUnits) + " units");
  // Tessel reads no map of more dimensions than this.
  if (grid.size() > static_cast<std::size_t>(FileTools::kMaxGridDimensions))
    Refuse("--grid: " + Quoted(text) + " has more than " + std::to_string(FileTools::kMaxGridDimensions) +
           " dimensions");
  return grid;
}

template <class T>
T ParseChoice(const std::string& option, const std::string& value,
              std::initializer_list<std::pair<const char*, T>> choices) {
  std::string names;
  for (const auto& choice : choices) {
    if (value == choice.first) return choice.second;
    names += names.empty() ? "" : ", ";
    names += choice.first;
  }
  Refuse(option + ": " + Quoted(value) + " is not one of " + names);
}

int ParseCount(const std::string& option, const std::string& value, int limit) {
  long long n = 0;
  if (!ParseWhole(value, limit, n) || n < 1)
    Refuse(option + ": " + Quoted(value) + " is not a whole number from 1 to " + std::to_string(limit));
  return static_cast<int>(n);
}

double ParseRadius(const std::string& option, const std::string& value) {
  double r = 0.0;
  if (!ParseReal(value, r) || r < 0.0) Refuse(option + ": " + Quoted(value) + " is not a number of at least 0");
  return r;
}

std::string GridText(const std::vector<int>& grid) {
  std::string text;
  for (int size : grid) text += (text.empty() ? "" : "x") + std::to_string(size);
  return text;
}

const char* Name(TNeighbourhood kind) { return kind == TNeighbourhood::Gaussian ? "gaussian" : "bubble"; }

// One line on what was trained, so that the defaults chosen are visible.
std::string Summary(const TTrainOptions& o, long long rows) {
  std::string text = "map " + GridText(o.grid) + " trained on " + std::to_string(rows) + " rows: ";
  text += o.init == TInit::Linear ? "linear" : "random";
  text += " initialisation, ";
  text += o.training == TTraining::Batch ? "batch" : "online";
  text += " training, " + std::to_string(*o.epochs) + (*o.epochs == 1 ? " epoch, " : " epochs, ");
  if (o.training == TTraining::Online)
    text += "rate " + Number(o.rate) + (o.decay == TRateDecay::Linear ? " decaying linearly, " : " decaying inversely, ");
  text += std::string(Name(o.neighbourhood)) + " neighbourhood, radius " + Number(*o.radiusStart) + " to " +
          Number(*o.radiusEnd);
  return text;
}

// The epoch count on one line of a terminal, rewritten in place.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, bool show) : err_(err), show_(show) {}
  ~TProgressLine() { Clear(); }

  TProgress Callback() {
    if (!show_) return {};
    return [this](int done, int total) {
      const std::string line = "TesselTrain: epoch " + std::to_string(done) + " of " + std::to_string(total);
      err_ << '\r' << line << std::flush;
      width_ = line.size();
    };
  }

  void Clear() {
    if (width_ == 0) return;
    err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
  }

 private:
  std::ostream& err_;
  bool show_;
  std::size_t width_ = 0;
};

// The inputs of a file in another table format, row by row into the set.
TTrainingSet LoadForeignRows(const std::string& fileName, const TTableOptions& options) {
  const std::string file = "data file " + Quoted(fileName);
  try {
    const TFormat format = SniffFormat(fileName);
    if (!HoldsTable(format))
      Refuse(file + " holds a map (" + FormatName(format) + "), not rows of data");
    const std::unique_ptr<TRowSource> source = OpenTable(format, fileName, options);
    std::vector<double> values;
    TRow row;
    long long rows = 0;
    while (source->Next(row)) {
      if (++rows > INT_MAX) Refuse(file + " has more rows than a map can be trained on");
      values.insert(values.end(), row.values.begin(), row.values.end());
    }
    return TTrainingSet(static_cast<int>(rows), source->Inputs(), std::move(values));
  } catch (const TInterchangeError& e) {
    Refuse((e.file.empty() ? file : "data file " + Quoted(e.file)) + PlaceOf(e) + ": " + e.message);
  }
}

// The first table's inputs; outputs, labels and a second table are dropped.
// Read in chunks on `threads` threads, as Tessel reads its label file: the
// rows, and every fault with its line, are the whole-file reader's.
TTrainingSet LoadDataSetRows(const std::string& fileName, int threads) {
  const std::string file = "data file " + Quoted(fileName);
  std::vector<double> values;
  long long rows = 0;
  int inputs = 0;
  try {
    const std::unique_ptr<TDataSetRows> table = TDataSetRows::Open(fileName.c_str(), threads);
    if (!table) Refuse("cannot open " + file);
    inputs = table->Table1() ? table->Inputs() : 0;
    const std::size_t width = static_cast<std::size_t>(table->Width());
    TDataSetRows::TBlock block;
    while (table->Next(block)) {
      if (inputs == 0) continue;
      for (int r = 0; r < block.rows; ++r) {
        const double* row = block.numbers.data() + static_cast<std::size_t>(r) * width;
        values.insert(values.end(), row, row + inputs);
      }
      rows += block.rows;
    }
  } catch (const FileTools::Error& e) {
    Refuse(file + ", line " + std::to_string(e.line) + ": " + e.message);
  }
  if (inputs == 0) Refuse(file + " has no input columns");
  if (rows == 0) Refuse(file + " has no rows");
  return TTrainingSet(static_cast<int>(rows), inputs, std::move(values));
}

// The rows of a data set file, or of a file in another table format told
// apart by its content. Throws TUsageError with what is wrong with the file.
TTrainingSet LoadRows(const std::string& fileName, const TTableOptions& options, int threads) {
  const std::string file = "data file " + Quoted(fileName);
  // Only a regular file is looked at first: the bytes of a pipe would be
  // gone, so a pipe is read as a data set, as it always was.
  TFormat format = TFormat::DataSet;
  struct stat info {};
  if (stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    try {
      format = SniffFormat(fileName);
    } catch (const TInterchangeError&) {
      // Left to the data set reader, which reports a file it cannot open.
    }
  }
  TTrainingSet set = format == TFormat::DataSet ? LoadDataSetRows(fileName, threads) : LoadForeignRows(fileName, options);
  if (set.Rows() == 0) Refuse(file + " has no rows");
  const int bad = set.FirstNonFiniteRow();
  if (bad >= 0) Refuse(file + ": row " + std::to_string(bad + 1) + " holds a value too large for a double");
  if (!(set.SquaredSpan() < kMaxSquaredSpan))
    Refuse(file + ": the values lie too far apart to measure distances between them; scale the data");
  return set;
}

// The principal axes, when the default grid or the linear initialisation
// needs them; an empty set otherwise.
TPrincipalAxes AxesFor(const TTrainOptions& given, const TTrainingSet& set) {
  if (!given.grid.empty() && given.init != TInit::Linear) return {};
  if (set.Inputs() > kMaxAxesInputs)
    Refuse("the default grid and --init linear need the data's principal axes, which take too long for " +
           std::to_string(set.Inputs()) + " inputs (at most " + std::to_string(kMaxAxesInputs) +
           "); give --grid and --init random");
  return PrincipalAxes(set);
}

void CheckSize(const TTrainOptions& o, const TTrainingSet& set) {
  long long units = 1;
  for (int size : o.grid) units *= size;
  if (units * set.Inputs() > kMaxWeights)
    Refuse("a " + GridText(o.grid) + " map of " + std::to_string(set.Inputs()) + " inputs has more than " +
           std::to_string(kMaxWeights) + " weights; choose a smaller --grid");
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  TToolArguments split;
  try {
    split = SplitArguments(args, {"--quiet", "--header", "--no-header"},
                           {"--grid", "--init", "--training", "--neighbourhood", "--radius-start",
                            "--radius-end", "--epochs", "--rate", "--rate-decay", "--threads",
                            "--columns", "--label", "--delimiter"});
  } catch (const TArgumentError& bad) {
    Refuse(bad.message);
  }
  line.help = split.help;
  line.version = split.version;
  if (line.help || line.version) return line;

  const std::vector<std::string>& files = split.files;
  bool rateGiven = false, decayGiven = false, threadsGiven = false;
  for (const auto& [name, value] : split.options) {
    if (name == "--quiet") {
      line.quiet = true;
      continue;
    }
    if (name == "--header" || name == "--no-header") {
      line.table.csv.header = name == "--header" ? THeader::Yes : THeader::No;
      continue;
    }
    TTrainOptions& o = line.options;
    if (name == "--grid") {
      o.grid = ParseGrid(value);
    } else if (name == "--init") {
      o.init = ParseChoice(name, value, {std::pair{"linear", TInit::Linear}, std::pair{"random", TInit::Random}});
    } else if (name == "--training") {
      o.training = ParseChoice(name, value, {std::pair{"batch", TTraining::Batch},
                                             std::pair{"online", TTraining::Online}});
    } else if (name == "--neighbourhood") {
      o.neighbourhood = ParseChoice(name, value, {std::pair{"gaussian", TNeighbourhood::Gaussian},
                                                  std::pair{"bubble", TNeighbourhood::Bubble}});
    } else if (name == "--radius-start") {
      o.radiusStart = ParseRadius(name, value);
    } else if (name == "--radius-end") {
      o.radiusEnd = ParseRadius(name, value);
    } else if (name == "--epochs") {
      o.epochs = ParseCount(name, value, kMaxEpochs);
    } else if (name == "--rate") {
      double rate = 0.0;
      if (!ParseReal(value, rate) || !(rate > 0.0 && rate <= 1.0))
        Refuse(name + ": " + Quoted(value) + " is not a number above 0 and at most 1");
      o.rate = rate;
      rateGiven = true;
    } else if (name == "--rate-decay") {
      o.decay = ParseChoice(name, value, {std::pair{"linear", TRateDecay::Linear},
                                          std::pair{"inverse", TRateDecay::Inverse}});
      decayGiven = true;
    } else if (name == "--columns" || name == "--label" || name == "--delimiter") {
      try {
        ApplyTableOption(name, value, line.table);
      } catch (const TInterchangeError& e) {
        Refuse(e.message);
      }
    } else {
      o.threads = ParseCount(name, value, kMaxThreads);
      threadsGiven = true;
    }
  }

  // Only a default looks at TESSEL_THREADS, so --threads overrides a bad one.
  if (!threadsGiven && !DefaultThreads(line.options.threads)) {
    const char* setting = std::getenv("TESSEL_THREADS");
    Refuse("TESSEL_THREADS must be a positive whole number, not \"" +
           std::string(setting != nullptr ? setting : "") + "\"");
  }
  const TTrainOptions& o = line.options;
  if (o.training == TTraining::Batch && (rateGiven || decayGiven))
    Refuse(std::string(rateGiven ? "--rate" : "--rate-decay") + " applies to online training only (--training online)");
  if (o.radiusStart && o.radiusEnd && *o.radiusEnd > *o.radiusStart)
    Refuse("--radius-end " + Number(*o.radiusEnd) + " is above --radius-start " + Number(*o.radiusStart) +
           "; the radius shrinks");
  if (files.size() < 2) Refuse(files.empty() ? "missing DataFile and WeightFile" : "missing WeightFile");
  if (files.size() > 2) Refuse("unexpected argument " + Quoted(files[2]));
  line.dataFile = files[0];
  line.weightFile = files[1];
  return line;
}

TTrainedMap StartNewMap(const TTrainingSet& set, const TTrainOptions& given) {
  if (!given.grid.empty()) CheckSize(given, set);  // before any slow work
  const TPrincipalAxes axes = AxesFor(given, set);
  TTrainedMap started;
  started.options = CompleteOptions(given, set, axes);
  CheckSize(started.options, set);
  started.map = NewMap(set.Inputs(), started.options.grid);
  InitMap(*started.map, set, axes, started.options);
  return started;
}

TTrainedMap TrainNewMap(const TTrainingSet& set, const TTrainOptions& given, const TProgress& progress) {
  TTrainedMap trained = StartNewMap(set, given);
  if (trained.options.training == TTraining::Batch)
    TrainBatch(*trained.map, set, trained.options, progress);
  else
    TrainOnline(*trained.map, set, trained.options, progress);
  return trained;
}

TTrainingSet ReadTrainingRows(const std::string& fileName, const TTableOptions& options,
                              int threads) {
  return LoadRows(fileName, options, threads);
}

void SaveTrainedMap(TKohonenNetwork& map, const std::string& weightFile) {
  try {
    FileTools().SaveNetwork(weightFile.c_str(), &map);
  } catch (const FileTools::Error& e) {
    Refuse("cannot write weight file " + Quoted(weightFile) + ": " + e.message);
  }
}

std::string UsageFailureText(const std::string& message) {
  return "TesselTrain: " + message + '\n' + kUsage + "Try 'TesselTrain --help' for more.\n";
}

std::string HelpText() { return std::string(kUsage) + kHelp; }

std::string VersionText() { return std::string(kVersion) + '\n'; }

std::string NoWinnerText(const std::string& dataFile, long long row) {
  // The span check keeps every distance far below the limit; this is the
  // net under it.
  return "TesselTrain: data file " + Quoted(dataFile) + ": row " + std::to_string(row + 1) +
         " lies too far from every unit to measure; scale the data\n";
}

const char* const kNoMemoryText = "TesselTrain: not enough memory for this data and map\n";

std::string ResultText(const TTrainOptions& options, long long rows, const TMapQuality& quality) {
  return Summary(options, rows) + '\n' + "quantization error: " + Number(quality.quantization) + '\n' +
         "topographic error: " + Number(quality.topographic) + '\n';
}

int RunTesselTrain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress) {
  TCommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const TUsageError& e) {
    err << UsageFailureText(e.message);
    return 1;
  }
  if (line.help) {
    out << HelpText();
    return 0;
  }
  if (line.version) {
    out << VersionText();
    return 0;
  }

  TProgressLine progress(err, showProgress && !line.quiet);
  try {
    const TTrainingSet set = LoadRows(line.dataFile, line.table, line.options.threads);
    TTrainedMap trained = TrainNewMap(set, line.options, progress.Callback());
    const std::unique_ptr<TKohonenNetwork> map = std::move(trained.map);
    const TTrainOptions& options = trained.options;
    progress.Clear();
    SaveTrainedMap(*map, line.weightFile);
    if (line.quiet) return 0;
    out << ResultText(options, set.Rows(), MeasureMap(*map, set, options.threads));
    return 0;
  } catch (const TUsageError& e) {
    progress.Clear();
    err << "TesselTrain: " << e.message << '\n';
  } catch (const TNoWinner& e) {
    progress.Clear();
    err << NoWinnerText(line.dataFile, e.row);
  } catch (const std::bad_alloc&) {
    progress.Clear();
    err << kNoMemoryText;
  }
  return 1;
}

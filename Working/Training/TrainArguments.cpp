#include "TrainArguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Filer.h"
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


/*
 * Turns TesselTrain's command line into options and a map ready to train, and composes the texts
 * the program prints. ParseCommandLine splits the arguments, has each value checked, then checks
 * how the options go together; bad input ends in a TUsageError, whose message UsageFailureText can
 * wrap. StartCommandLineMap takes the parsed line together with the data, and either starts a new
 * map or opens the initial one and makes sure the topology asked for agrees with it. ResultText
 * needs the completed options, not those parsed, since it reads the epochs and radii that parsing
 * may leave unset.
 */
#include "TrainArguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Filer.h"
#include "InputFile.h"
#include "TesselVersion.h"
#include "ThreadCount.h"
#include "ToolArguments.h"
#include "TrainSettings.h"

namespace {

// Shared by the help and by the text for a usage failure, so it ends its own line.
constexpr const char* kUsage = "Usage: TesselTrain [options] DataFile WeightFile\n";

// Follows kUsage in HelpText, hence the blank line at its start. The defaults and limits told here
// are set elsewhere in code, so a change there has to be repeated in this text.
constexpr const char* kHelp =
    "\n"
    "Trains a Kohonen self-organizing map on the inputs of the data set file\n"
    "DataFile (its outputs and labels are not read) and writes it to WeightFile\n"
    "as a network file that Tessel loads (compressed with gzip when its name ends\n"
    "in .gz). DataFile may also be a CSV, SOM_PAK data or ESOM .lrn file, or any\n"
    "of them compressed with gzip, recognised from its content.\n"
    "\n"
    "Options (what is left out is chosen from the data):\n"
    "  --grid SIZES             grid sizes joined by 'x', such as 10x8 or 6x6x4;\n"
    "                           default about 5*sqrt(rows) units on two dimensions\n"
    "                           whose extents stand in the proportions of the\n"
    "                           data's spread (hexagonal rows are sqrt(3)/2 apart,\n"
    "                           so such a grid has more rows; a hexagonal torus\n"
    "                           an even number)\n"
    "  --topology rectangular|hexagonal\n"
    "                           how the units lie: rectangular (default), or\n"
    "                           hexagonal, two dimensions only, odd rows half a\n"
    "                           unit to the right and rows sqrt(3)/2 apart, so\n"
    "                           that six neighbours are 1 away; the neighbourhood\n"
    "                           is measured on this grid\n"
    "  --toroidal               every side wraps round and distances go the\n"
    "                           shorter way; a hexagonal torus needs an even\n"
    "                           number of rows\n"
    "  --initial WeightFile     train on from this map (network file, SOM_PAK or\n"
    "                           ESOM codebook) instead of a new one: its grid and\n"
    "                           topology are kept, --init does not apply, and its\n"
    "                           inputs must be the data's\n"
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
    "                           default a quarter of the grid's extent (half after\n"
    "                           random initialisation), at least 1: the extent is\n"
    "                           the longest side, hexagonal rows counting sqrt(3)/2\n"
    "                           each, and on a torus half of that, as nothing is\n"
    "                           farther round it\n"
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
    "  --seed N                 draw the random initialisation's weights and the\n"
    "                           online order of the rows from a stream of N's own,\n"
    "                           0 <= N <= 4294967295: each N its own map, the same\n"
    "                           for the same N; default the one fixed stream that\n"
    "                           every run without --seed draws\n"
    "  --threads N              threads for reading, training and the measures;\n"
    "                           default the CPUs this process may use, at most\n"
    "                           TESSEL_THREADS. The map is the same for any number.\n"
    "  --columns LIST           CSV input columns: names, 1-based numbers and\n"
    "                           ranges N-M; default every numeric column\n"
    "  --label NAME|NUMBER      CSV label column, left out of the inputs, or none\n"
    "  --delimiter C            CSV field separator, one character or \"tab\", or\n"
    "                           \"whitespace\": runs of blanks and tabs, # comments\n"
    "  --decimal ,              CSV numbers with a decimal comma (13,2); the\n"
    "                           delimiter is then ';' unless given (never ',')\n"
    "  --skip-lines N           CSV: pass over the first N lines, such as a count line\n"
    "  --header, --no-header    the CSV's first row is, or is not, a header\n"
    "  --quiet                  print nothing but errors (no notes either)\n"
    "  --help                   show this text\n"
    "  --version                show the version\n"
    "\n"
    "At the end TesselTrain prints the quantization error (the mean Euclidean\n"
    "distance from a row to its best unit) and the topographic error (the share\n"
    "of rows whose best and second-best units are not neighbours on the grid).\n"
    "The same data and options always give the same map file.\n";

// Being noreturn, it can end a catch block or a branch without a return after it.
[[noreturn]] void Refuse(std::string message) { throw TUsageError{std::move(message)}; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// %g keeps six significant digits and drops trailing zeros: 0.5 prints as 0.5 and 0.12345678 as
// 0.123457. The longest such text fits easily in 32 characters.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Text that is not a number is handed to the checks as a value they refuse
// (0, NaN), so that its message quotes what was typed.

// Digits only, at most twelve (enough to tell a size that is too large from
// one that is not a number): no sign, no blanks, no exponent.
bool ParseWhole(const std::string& text, long long& value) {
  // Twelve digits reach at most 999999999999, so the sum below cannot overflow a long long.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // For "42" the value goes 0, 4, 42. When a later character is refused the part read so far
    // stays in `value`, so callers must look at the result first.
    value = value * 10 + (c - '0');
  }
  return true;
}

TGiven<long long> Whole(const std::string& text) {
  long long value = 0;
  // The typed text travels with the number: "abc" gives 0 and "abc", and the check can then refuse
  // the 0 while quoting the word.
  return {ParseWhole(text, value) ? value : 0, text};
}

TGiven<double> Real(const std::string& text) {
  // strtod would skip leading blanks; an option value has none.
  TGiven<double> given{std::nan(""), text};
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return given;
  char* end = nullptr;
  // strtod reports a range error only through errno and does not clear it on success, so an older
  // error would otherwise spoil a good number.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must have been used up: "0.5x" stops at the x and stays NaN, as does "1e999",
  // which sets errno. Words that strtod takes, such as "inf", do get through to the check of the
  // option.
  if (*end == '\0' && errno == 0) given.value = value;
  return given;
}

// Sizes joined by 'x'. A size of 0 before a part that is no size is refused
// as the size it is, as the sizes are read from the left.
std::vector<int> ParseGrid(const std::string& text) {
  // "10x8" is cut into "10" and "8" and gives {10, 8}; the full text is kept beside them for the
  // message.
  TGiven<std::vector<long long>> grid{{}, text};
  std::size_t from = 0;
  for (;;) {
    const std::size_t x = text.find('x', from);
    const std::string part = text.substr(from, x == std::string::npos ? std::string::npos : x - from);
    long long size = 0;
    if (!ParseWhole(part, size)) {
      // "0xab" has a 0 before the bad part and becomes {0}; "5xab" has none and becomes an empty
      // grid. An empty text or a trailing x, as in "5x", ends here too, since an empty part is no
      // number.
      const bool zero = std::find(grid.value.begin(), grid.value.end(), 0) != grid.value.end();
      grid.value.assign(zero ? 1 : 0, 0);  // refused as a size below 1, or as no grid
      break;
    }
    grid.value.push_back(size);
    // No x was found, so the part just added was the last.
    if (x == std::string::npos) break;
    from = x + 1;
  }
  // Sizes are still long long here, so that one too large for an int reaches the check with its
  // true value.
  return CheckGrid(grid, CommandLineNames());
}

std::string GridText(const std::vector<int>& grid) {
  std::string text;
  // The separator goes before each size but the first: {6, 6, 4} gives "6x6x4".
  for (int size : grid) text += (text.empty() ? "" : "x") + std::to_string(size);
  return text;
}

const char* Name(TNeighbourhood kind) { return kind == TNeighbourhood::Gaussian ? "gaussian" : "bubble"; }

// One line on what was trained, so that the defaults chosen are visible.
std::string Summary(const TTrainOptions& o, long long rows, bool continued) {
  // Epochs and radii are optional values read below without a test, so `o` must have been
  // completed first.
  std::string text = "map " + GridText(o.grid);
  // A plain topology goes unmentioned, which leaves the line short in the default case.
  if (!o.topology.Plain()) text += " " + TopologyName(o.topology);
  text += " trained on " + std::to_string(rows) + " rows: ";
  // A continued map was not initialised, so o.init says nothing about it and is not reported.
  if (continued)
    text += "continued from the initial map, ";
  else
    text += o.init == TInit::Linear ? "linear initialisation, " : "random initialisation, ";
  text += o.training == TTraining::Batch ? "batch" : "online";
  text += " training, " + std::to_string(*o.epochs) + (*o.epochs == 1 ? " epoch, " : " epochs, ");
  // Rate and decay play a part in online training alone, so a batch summary leaves them out.
  if (o.training == TTraining::Online)
    text += "rate " + Number(o.rate) + (o.decay == TRateDecay::Linear ? " decaying linearly, " : " decaying inversely, ");
  text += std::string(Name(o.neighbourhood)) + " neighbourhood, radius " + Number(*o.radiusStart) + " to " +
          Number(*o.radiusEnd);
  return text;
}

// Reads the options first and the file names last, so a bad option value is reported before a
// missing file. The checks may throw TSettingError, which ParseCommandLine turns into a usage
// error.
TCommandLine ParseArguments(const std::vector<std::string>& args) {
  TCommandLine line;
  TToolArguments split;
  try {
    // The first list holds the options that stand alone, the second those that take a value. A
    // name added to either also needs its branch in the loop below.
    split = SplitArguments(args, {"--quiet", "--header", "--no-header", "--toroidal"},
                           {"--grid", "--topology", "--initial", "--init", "--training", "--neighbourhood", "--radius-start",
                            "--radius-end", "--epochs", "--rate", "--rate-decay", "--threads",
                            "--seed", "--columns", "--label", "--delimiter", "--decimal", "--skip-lines"});
  } catch (const TArgumentError& bad) {
    Refuse(bad.message);
  }
  line.help = split.help;
  line.version = split.version;
  // Help and version end the reading here, before any value, combination or file name is checked,
  // so the rest of the line keeps its defaults.
  if (line.help || line.version) return line;

  const std::vector<std::string>& files = split.files;
  // These record that an option was typed, which its value cannot tell: --rate 0.5 looks just like
  // the default rate.
  bool rateGiven = false, decayGiven = false, threadsGiven = false, initGiven = false;
  for (const auto& [name, value] : split.options) {
    if (name == "--quiet") {
      line.quiet = true;
      continue;
    }
    if (name == "--toroidal") {
      line.options.topology.toroidal = true;
      // Kept apart from the option itself so that StartCommandLineMap can tell a request for
      // wrapping from a map that merely has it.
      line.toroidalGiven = true;
      continue;
    }
    if (name == "--header" || name == "--no-header") {
      line.table.csv.header = name == "--header" ? THeader::Yes : THeader::No;
      continue;
    }
    const TSettingNames& names = CommandLineNames();
    TTrainOptions& o = line.options;
    if (name == "--grid") {
      o.grid = ParseGrid(value);
    } else if (name == "--topology") {
      // The word goes in twice, as the value to check and as the text to quote in a refusal.
      o.topology.shape = CheckTopology({value, value}, names);
      line.topologyGiven = true;
    } else if (name == "--initial") {
      // Only the name is stored; the file is opened later, in StartCommandLineMap.
      line.initialFile = value;
    } else if (name == "--init") {
      o.init = CheckInit({value, value}, names);
      initGiven = true;
    } else if (name == "--training") {
      o.training = CheckTraining({value, value}, names);
    } else if (name == "--neighbourhood") {
      o.neighbourhood = CheckNeighbourhood({value, value}, names);
    } else if (name == "--radius-start") {
      o.radiusStart = CheckRadius(TTrainSetting::RadiusStart, Real(value), names);
    } else if (name == "--radius-end") {
      o.radiusEnd = CheckRadius(TTrainSetting::RadiusEnd, Real(value), names);
    } else if (name == "--epochs") {
      // Text that is not a whole number arrives as 0, which no count of epochs may be.
      o.epochs = CheckEpochs(Whole(value), names);
    } else if (name == "--rate") {
      o.rate = CheckRate(Real(value), names);
      rateGiven = true;
    } else if (name == "--rate-decay") {
      o.decay = CheckRateDecay({value, value}, names);
      decayGiven = true;
    } else if (name == "--seed") {
      long long seed = 0;
      // 0 is a valid seed, so text that is not a number is passed as -1, unlike the other whole
      // numbers, where 0 does that job.
      o.seed = CheckSeed({ParseWhole(value, seed) ? seed : -1, value}, names);
    } else if (name == "--columns" || name == "--label" || name == "--delimiter" || name == "--decimal" ||
               name == "--skip-lines") {
      // Table options report through TInterchangeError, which ParseCommandLine does not catch, so
      // it is translated on the spot.
      try {
        ApplyTableOption(name, value, line.table);
      } catch (const TInterchangeError& e) {
        Refuse(e.message);
      }
    } else {
      // The last branch takes --threads without naming it: a value option listed above but given
      // no branch of its own would be read as a thread count.
      o.threads = CheckThreads(Whole(value), names);
      threadsGiven = true;
    }
  }

  // Only a default looks at TESSEL_THREADS, so --threads overrides a bad one.
  if (!threadsGiven && !DefaultThreads(line.options.threads)) {
    // getenv may return null, and a std::string must not be built from that, so an empty text is
    // quoted instead.
    const char* setting = std::getenv("TESSEL_THREADS");
    Refuse("TESSEL_THREADS must be a positive whole number, not \"" +
           std::string(setting != nullptr ? setting : "") + "\"");
  }
  // Runs after the loop because it needs every option, in whatever order they were typed.
  CheckCombination(line.options, rateGiven, decayGiven, CommandLineNames());
  // Tested through initGiven, because o.init holds a value even when --init was not typed.
  if (initGiven && !line.initialFile.empty())
    Refuse("--init does not apply to --initial, whose map is trained on as it is");
  // One name alone is taken as the DataFile, so the message asks for the WeightFile.
  if (files.size() < 2) Refuse(files.empty() ? "missing DataFile and WeightFile" : "missing WeightFile");
  // The first name too many, the third, is the one quoted.
  if (files.size() > 2) Refuse("unexpected argument " + Quoted(files[2]));
  line.dataFile = files[0];
  line.weightFile = files[1];
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  try {
    return ParseArguments(args);
  } catch (const TSettingError& e) {
    // Gives callers a single type to catch: a refused value leaves here as the same TUsageError
    // that Refuse throws for a missing file.
    Refuse(e.message);
  }
}

// The usage line sits between the message and the hint, and each part ends its own line.
std::string UsageFailureText(const std::string& message) {
  return "TesselTrain: " + message + '\n' + kUsage + "Try 'TesselTrain --help' for more.\n";
}

std::string HelpText() { return std::string(kUsage) + kHelp; }

std::string VersionText() { return std::string("TesselTrain (Tessel) ") + kTesselVersion + '\n'; }

// `row` counts from 0 and the message from 1: row 0 is reported as row 1.
std::string NoWinnerText(const std::string& dataFile, long long row) {
  // The span check keeps every distance far below the limit; this is the
  // net under it.
  return "TesselTrain: data file " + Quoted(dataFile) + ": row " + std::to_string(row + 1) +
         " lies too far from every unit to measure; scale the data\n";
}

// A plain literal, so it needs no memory of its own when memory has just run out.
const char* const kNoMemoryText = "TesselTrain: not enough memory for this data and map\n";

// Three lines: the summary of the training, then the two errors, each to six significant digits.
std::string ResultText(const TTrainOptions& options, long long rows, const TMapQuality& quality,
                       bool continued) {
  return Summary(options, rows, continued) + '\n' + "quantization error: " + Number(quality.quantization) + '\n' +
         "topographic error: " + Number(quality.topographic) + '\n';
}


TTrainedMap StartCommandLineMap(const TCommandLine& line, const TTrainingSet& set) {
  // Without --initial the options go on as parsed, and StartNewMap chooses what they leave open.
  if (line.initialFile.empty()) return StartNewMap(set, line.options);
  TTrainOptions given = line.options;
  std::unique_ptr<TKohonenNetwork> initial;
  try {
    // Just the map is kept from what OpenMap returns; the two handlers below name the file in
    // their refusals.
    initial = OpenMap(line.initialFile).map;
  } catch (const TKindError& e) {
    Refuse("initial map " + Quoted(line.initialFile) + ": it " + e.message);
  } catch (const TInterchangeError& e) {
    // The error may name a file of its own, which then takes the place of the one typed.
    Refuse("initial map " + Quoted(e.file.empty() ? line.initialFile : e.file) + PlaceOf(e) + ": " +
           e.message);
  }
  const TTopology& its = initial->topology;
  // Only the shape is compared: --topology hexagonal agrees with a hexagonal torus, and the
  // wrapping is left to the next check. With no --topology typed the map's shape is taken as it
  // is.
  if (line.topologyGiven && given.topology.shape != its.shape)
    Refuse("--topology " + std::string(given.topology.shape == TGridShape::Hexagonal ? "hexagonal" : "rectangular") +
           " differs from the initial map's " + TopologyName({its.shape, false}) + " grid");
  // The check goes one way, since no option asks for a grid that does not wrap: a toroidal map is
  // accepted without --toroidal.
  if (line.toroidalGiven && !its.toroidal)
    Refuse("--toroidal differs from the initial map's " + TopologyName(its) + " grid, which does not wrap");
  // `its` refers into the map that `initial` owns, so the topology is copied before the map is
  // handed over.
  given.topology = its;
  return ContinueMap(set, given, std::move(initial), CommandLineNames(), "the initial map");
}

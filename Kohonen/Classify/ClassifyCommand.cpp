/*
 * Runs the program from its arguments to its written files. RunTesselClassify has
 * ParseClassifyLine check the arguments, then hands the line to Classify, which opens the map, the
 * data and the optional label and cluster files, and creates the outputs only once these agree.
 * ClassifyRows writes the answers to OUTPUT and is given the confusion table, which the summary
 * and the --confusion file are then made from. Failures travel as exceptions: TClassifyUsage for a
 * bad argument, TRunError for a failure tied to a file. RunTesselClassify turns both into a
 * message and status 1.
 */
#include "ClassifyCommand.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <utility>

#include "ClusterFile.h"
#include "Codebook.h"
#include "ConfusionTable.h"
#include "Exception.h"
#include "InputFile.h"
#include "MapLabels.h"
#include "OutputFile.h"
#include "RowClassifier.h"
#include "TesselVersion.h"
#include "ThreadCount.h"
#include "ToolArguments.h"
#include "WorkerPool.h"

namespace {

// Kept apart from kHelp because a usage error prints this line without the rest, while --help
// prints it ahead of kHelp.
const char* const kUsage = "Usage: TesselClassify [options] WeightFile DataFile OUTPUT\n";
const std::string kVersion = std::string("TesselClassify (Tessel) ") + kTesselVersion;
const char* const kHelp =
    "Writes, for every row of DataFile in order, the unit of the map in WeightFile\n"
    "that the row falls on: the row's number from 1 (or its key), the unit's index\n"
    "and grid coordinates, and the Euclidean distance from the row to the unit.\n"
    "WeightFile is a network file, SOM_PAK codebook or ESOM .wts; DataFile a data\n"
    "set, CSV, SOM_PAK data or ESOM .lrn file, with or without labels (each told\n"
    "by its content, gzip too).\n"
    "\n"
    "OUTPUT layouts (default from the extension: .vis, .bm, else csv):\n"
    "  csv   a header, then row,unit,unit_row,unit_column,distance and the\n"
    "        columns the options add (a 1-D map has unit_column only)\n"
    "  vis   SOM_PAK visual's: \"3\", then per row x y distance and the row's\n"
    "        labels, x the unit's column and y its row, from 0\n"
    "  bm    ESOM best matches: \"% rows columns\", \"% n\", then key, row and\n"
    "        column per row, from 0 (keys: the .lrn's, else the row numbers)\n"
    "\n"
    "  --map MapFile        the map file Tessel wrote for this map: adds label and\n"
    "                       share, the label of the largest summed weight of the\n"
    "                       row's unit (the first in its list on ties) and its\n"
    "                       share of the unit's weight; with labelled rows a\n"
    "                       summary of the accuracy on standard error\n"
    "  --empty none|nearest an empty unit predicts nothing (none, the default), or\n"
    "                       the label of the nearest unit on the grid that is not\n"
    "                       empty (nearest; the lowest unit index on ties)\n"
    "  --second             csv: adds second_unit, second_distance and neighbours\n"
    "                       (1 where the two units are neighbours on the grid)\n"
    "  --clusters FILE      csv: adds cluster, the unit's in this cluster file\n"
    "  --confusion FILE     with --map and labelled rows: the confusion table as\n"
    "                       CSV, one row per label of the rows, one column per\n"
    "                       label predicted, and \"not predicted\"\n"
    "  --to csv|vis|bm      the layout of OUTPUT\n"
    "  --threads N          threads for reading and answering; default the CPUs\n"
    "                       this process may use, at most TESSEL_THREADS. The\n"
    "                       output is the same for any number.\n"
    "  --key NAME|NUMBER    CSV column kept as each row's key (and left out of\n"
    "                       the inputs), written in place of the row's number\n"
    "  --columns LIST       CSV input columns: names, 1-based numbers and\n"
    "                       ranges N-M; default every numeric column\n"
    "  --label NAME|NUMBER  CSV label column, left out of the inputs, or none\n"
    "  --weight NAME|NUMBER CSV label weight column (default: a column named\n"
    "                       \"weight\")\n"
    "  --delimiter C        CSV field separator, one character or \"tab\", or\n"
    "                       \"whitespace\": runs of blanks and tabs, # comments\n"
    "  --decimal ,          CSV numbers with a decimal comma (13,2); the\n"
    "                       delimiter is then ';' unless given (never ',')\n"
    "  --skip-lines N       CSV: pass over the first N lines, such as a count line\n"
    "  --header, --no-header  the CSV's first row is, or is not, a header\n"
    "  --missing drop-row   SOM_PAK data: leave out rows with a missing value \"x\"\n"
    "  --quiet              print nothing but errors (no notes, no summary)\n"
    "  -h, --help           show this help\n"
    "  --version            show the version\n"
    "\n"
    "OUTPUT (or the --confusion FILE) \"-\" is standard output; one ending in .gz is\n"
    "written compressed.\n"
    "The exit status is 0 on success and 1 otherwise.\n";

[[noreturn]] void Usage(std::string message) { throw TClassifyUsage{std::move(message)}; }

// Gives the last extension with its dot, or nothing when the last dot belongs to a folder: in
// "dir.vis/a" the dot at 3 lies before the slash at 7, so there is none.
std::string Extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

// Whatever is neither Csv nor Vis reads as "bm", so a layout added to TAnswerFormat needs a case
// here too.
const char* LayoutName(TAnswerFormat format) {
  return format == TAnswerFormat::Csv ? "csv" : format == TAnswerFormat::Vis ? "vis" : "bm";
}

// A failure of the run, with the file it concerns.
struct TRunError {
  std::string file;
  TInterchangeError error;
};

std::string Where(const TRunError& e) {
  return (e.error.file.empty() ? e.file : e.error.file) + PlaceOf(e.error) + ": " + e.error.message;
}

// For faults found by this code rather than by a reader: the error names no file of its own, so
// Where falls back on `file`.
[[noreturn]] void Fail(const std::string& file, std::string message) {
  throw TRunError{file, TInterchangeError{std::move(message), 0, 0, {}}};
}

// Runs `step`, hands back its result and ties an interchange error to `file`. A step that returns
// nothing works too, which Prepare and Place rely on. The TKindError handler has to stay first, or
// the more general one below would take the error and the message would lack its subject.
template <typename Step>
auto About(const std::string& file, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const TKindError& e) {
    // Its message is a predicate waiting for a subject.
    TInterchangeError error = e;
    error.message = "it " + error.message;
    throw TRunError{file, error};
  } catch (const TInterchangeError& e) {
    throw TRunError{file, e};
  }
}

// An output through a TOutputFile, so that it appears complete or not at all.
class TOutput {
 public:
  // The messages of this class name no file, so each call that can throw belongs inside About.
  explicit TOutput(const std::string& name) : file_(name) {
    if (!file_.Ok()) ThrowInterchange("cannot create the file (is the folder there and writable?)");
  }
  std::ostream& Stream() { return file_.Stream(); }
  // Finishes the writing without touching an earlier file of the same name; only Place replaces
  // that one.
  void Prepare() {
    if (!file_.Prepare()) ThrowInterchange("cannot write the file (is the disk full?)");
  }
  void Place() {
    if (!file_.Place()) ThrowInterchange("cannot put the new file in place of the earlier one");
  }

 private:
  TOutputFile file_;
};

// Applied just where a file is opened: the layout and the messages still go by the name as the
// user gave it.
std::string OutputPath(const std::string& name) { return name == "-" ? "/dev/stdout" : name; }

void Say(std::ostream& err, const TClassifyLine& line, const std::string& file,
         const std::vector<std::string>& notes) {
  if (line.quiet) return;
  for (const std::string& note : notes) err << "TesselClassify: " << file << ": " << note << '\n';
}

// Accuracy is taken over the labelled rows, so a row without a prediction counts as wrong: 2 right
// of 4 labelled with 3 predicted gives 0.5, not 0.6667. The early return keeps a table with no
// labelled rows from dividing by zero.
std::string Summary(long long rows, const TConfusionTable& table) {
  std::string text = "TesselClassify: " + std::to_string(rows) + (rows == 1 ? " row, " : " rows, ") +
                     std::to_string(table.Labelled()) + " labelled";
  if (table.Labelled() == 0) return text + ", so no accuracy to give\n";
  char accuracy[32];
  std::snprintf(accuracy, sizeof accuracy, "%.4g",
                static_cast<double>(table.Right()) / static_cast<double>(table.Labelled()));
  return text + ", " + std::to_string(table.Predicted()) + " predicted, accuracy " + accuracy + " (" +
         std::to_string(table.Right()) + " of " + std::to_string(table.Labelled()) + ")\n";
}

void Classify(const TClassifyLine& line, std::ostream& err) {
  const TAnswerFormat format = AnswerFormatOf(line);
  TOpenedMap opened = About(line.weightFile, [&] { return OpenMap(line.weightFile); });
  Say(err, line, line.weightFile, opened.notes);
  std::unique_ptr<TCodebook> codebook;
  try {
    codebook = std::make_unique<TCodebook>(TCodebook::Read(*opened.map, "TesselClassify"));
  } catch (const TException& e) {
    // The exception's message is a pointer that may be null, hence the fallback text.
    Fail(line.weightFile, e.message ? *e.message : "not a map");
  }

  // A copy, since `line` is const. The same thread count serves the reading here and the pool
  // below.
  TTableOptions options = line.table;
  options.threads = line.threads;
  options.dropOutputs = true;
  TOpenedTable table = About(line.dataFile, [&] { return OpenTable(line.dataFile, options); });
  TRowSource& rows = *table.rows;
  // Can be checked only now, because the format is known once the file is open. It is still a
  // fault of the arguments, so it ends with the usage line.
  if (!line.table.csv.key.empty() && table.input.Format() != TFormat::Csv)
    Usage("--key chooses a column of a CSV file; " + line.dataFile + " is " + FormatName(table.input.Format()));
  if (rows.Inputs() != codebook->Inputs())
    Fail(line.dataFile, "the rows have " + std::to_string(rows.Inputs()) + " inputs where the map in " +
                            line.weightFile + " has " + std::to_string(codebook->Inputs()));
  // With the parser's rule that --confusion needs --map, this ensures that `confusion` is not null
  // whenever `confusionOutput` is set.
  if (!line.confusionFile.empty() && !rows.Labelled())
    Fail(line.dataFile, "the rows have no labels, so --confusion has nothing to compare the predictions with");

  std::unique_ptr<TUnitPredictions> predictions;
  if (!line.mapFile.empty()) {
    const std::vector<TLabelList> labels =
        About(line.mapFile, [&] { return ReadMapLabels(line.mapFile, *codebook); });
    try {
      predictions = std::make_unique<TUnitPredictions>(*codebook, labels, line.empty);
    } catch (const std::invalid_argument& e) {
      Fail(line.mapFile, e.what());
    }
  }
  std::vector<int> clusters;
  if (!line.clusterFile.empty())
    clusters = About(line.clusterFile, [&] { return ReadClusterFile(line.clusterFile, *codebook); });

  TAnswerColumns columns;
  columns.second = line.second;
  // `columns` and `run` hold plain pointers to locals of this function. Those locals are declared
  // before `lines` and so outlive it, an order to keep when moving code here.
  columns.predictions = predictions.get();
  // Null, not an empty list, says that no cluster column was asked for.
  columns.clusters = line.clusterFile.empty() ? nullptr : &clusters;
  columns.keyed = rows.Keyed();
  columns.keyName = rows.KeyName();
  const TAnswerLines lines = About(line.weightFile, [&] { return TAnswerLines(*codebook, format, columns); });

  std::unique_ptr<TConfusionTable> confusion;
  // Built without --confusion as well, because the summary takes its counts from it.
  if (predictions && rows.Labelled()) confusion = std::make_unique<TConfusionTable>(predictions->Labels());

  const std::string outputPath = OutputPath(line.output);
  // Created after the checks on the inputs but before any row is answered, so a missing folder is
  // reported without waiting for the whole run.
  const auto output = About(line.output, [&] { return std::make_unique<TOutput>(outputPath); });
  std::unique_ptr<TOutput> confusionOutput;
  if (!line.confusionFile.empty())
    confusionOutput =
        About(line.confusionFile, [&] { return std::make_unique<TOutput>(OutputPath(line.confusionFile)); });

  TWorkerPool pool(line.threads);
  TClassifyRun run;
  run.predictions = predictions.get();
  run.confusion = confusion.get();
  run.second = line.second;
  long long answered = 0;
  try {
    answered = ClassifyRows(*codebook, lines, rows, pool, run, output->Stream());
  } catch (const TNoWinnerRow& e) {
    // A positive `input` is the 1-based number of the value that is not finite. Otherwise no
    // single input is to blame and the distances themselves could not be measured.
    if (e.input > 0)
      Fail(line.dataFile, "row " + std::to_string(e.row) + ": input " + std::to_string(e.input) +
                              " is not a finite number, so no unit is nearest");
    Fail(line.dataFile, "row " + std::to_string(e.row) + " lies too far from every unit to measure; scale the data");
  } catch (const TInterchangeError& e) {
    throw TRunError{line.dataFile, e};
  }
  if (confusionOutput) confusion->Write(confusionOutput->Stream());
  // Both outputs are prepared before either is placed, so a full disk met while preparing the
  // second still leaves both earlier files alone. Placing one before preparing the other would
  // lose that.
  About(line.output, [&] { output->Prepare(); });
  if (confusionOutput) About(line.confusionFile, [&] { confusionOutput->Prepare(); });
  if (confusionOutput) About(line.confusionFile, [&] { confusionOutput->Place(); });
  About(line.output, [&] { output->Place(); });
  // Given only after the outputs are in place, so a run that fails while answering shows its error
  // without these notes.
  Say(err, line, line.dataFile, SourceNotes(rows));
  if (confusion && !line.quiet) err << Summary(answered, *confusion);
}

}  // namespace

TClassifyLine ParseClassifyLine(const std::vector<std::string>& args) {
  TClassifyLine line;
  TToolArguments split;
  try {
    split = SplitArguments(args, {"--second", "--quiet", "--header", "--no-header"},
                           {"--map", "--empty", "--clusters", "--confusion", "--to", "--threads", "--columns",
                            "--label", "--weight", "--delimiter", "--decimal", "--skip-lines", "--missing",
                            "--key"});
  } catch (const TArgumentError& bad) {
    Usage(bad.message);
  }
  line.help = split.help;
  line.version = split.version;
  // Returns before the file count, the thread setting and the rules between options are looked at,
  // so the other fields keep their defaults.
  if (line.help || line.version) return line;

  bool threadsGiven = false;
  for (const auto& [name, value] : split.options) {
    if (name == "--second") {
      line.second = true;
    } else if (name == "--quiet") {
      line.quiet = true;
    } else if (name == "--header" || name == "--no-header") {
      line.table.csv.header = name == "--header" ? THeader::Yes : THeader::No;
    } else if (name == "--map" || name == "--clusters" || name == "--confusion") {
      // An empty name, as from "--map=", has to be refused: further on an empty string means that
      // the option was not given.
      if (value.empty()) Usage(name + " needs a file");
      (name == "--map" ? line.mapFile : name == "--clusters" ? line.clusterFile : line.confusionFile) = value;
    } else if (name == "--empty") {
      if (value != "none" && value != "nearest") Usage("--empty: give none or nearest, not \"" + value + "\"");
      line.empty = value == "none" ? TEmptyUnits::None : TEmptyUnits::Nearest;
      // Needed because "--empty none" sets the same value as the default, and the check for --map
      // below must tell the two apart.
      line.emptyGiven = true;
    } else if (name == "--to") {
      if (value == "csv")
        line.to = TAnswerFormat::Csv;
      else if (value == "vis")
        line.to = TAnswerFormat::Vis;
      else if (value == "bm")
        line.to = TAnswerFormat::Bm;
      else
        Usage("--to: unknown layout \"" + value + "\"; the layouts are csv, vis and bm");
    } else if (name == "--threads") {
      // At most 12 digits always fit a long long, so stoll cannot throw. Text that fails the test
      // becomes 0 and is refused by the range check, as "0" itself is; "007" passes as 7.
      const bool digits = !value.empty() && value.size() <= 12 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      const long long n = digits ? std::stoll(value) : 0;
      if (n < 1 || n > kMaxThreads)
        Usage("--threads: '" + value + "' is not a whole number from 1 to " + std::to_string(kMaxThreads));
      line.threads = static_cast<int>(n);
      threadsGiven = true;
    } else {
      // What is left are the options about reading the table. Their faults are faults of the
      // arguments, so the error is rethrown as a usage error.
      try {
        ApplyTableOption(name, value, line.table);
      } catch (const TInterchangeError& e) {
        Usage(e.message);
      }
    }
  }
  // The environment is consulted only without --threads, so a bad TESSEL_THREADS does no harm when
  // the option is given.
  if (!threadsGiven && !DefaultThreads(line.threads)) {
    const char* setting = std::getenv("TESSEL_THREADS");
    Usage("TESSEL_THREADS must be a positive whole number, not \"" + std::string(setting != nullptr ? setting : "") +
          "\"");
  }
  const std::vector<std::string>& files = split.files;
  if (files.size() < 3)
    Usage(files.empty()       ? "missing WeightFile, DataFile and OUTPUT"
          : files.size() == 1 ? "missing DataFile and OUTPUT"
                              : "missing OUTPUT");
  if (files.size() > 3) Usage("unexpected argument '" + files[3] + "'");
  line.weightFile = files[0];
  line.dataFile = files[1];
  line.output = files[2];
  // Has to follow the loop and the file names, since the layout depends on --to and on OUTPUT.
  // Classify asks the same function, so the layout checked is the layout written.
  const TAnswerFormat format = AnswerFormatOf(line);
  if (format != TAnswerFormat::Csv && (line.second || !line.clusterFile.empty()))
    Usage(std::string(line.second ? "--second" : "--clusters") + " needs CSV output; " + line.output +
          " is written as " + LayoutName(format));
  if (!line.confusionFile.empty() && line.mapFile.empty())
    Usage("--confusion needs --map MapFile, the labels to predict with");
  if (line.emptyGiven && line.mapFile.empty()) Usage("--empty needs --map MapFile, the labels to predict with");
  return line;
}

TAnswerFormat AnswerFormatOf(const TClassifyLine& line) {
  if (line.to) return *line.to;
  const std::string ext = Extension(WithoutGzip(line.output));
  if (ext == ".vis") return TAnswerFormat::Vis;
  if (ext == ".bm") return TAnswerFormat::Bm;
  return TAnswerFormat::Csv;
}

int RunTesselClassify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Declared outside the try block so that the handler for exhausted memory can still name the
  // data file.
  TClassifyLine line;
  try {
    line = ParseClassifyLine(args);
    if (line.help) {
      out << kUsage << kHelp;
      return 0;
    }
    if (line.version) {
      out << kVersion << '\n';
      return 0;
    }
    Classify(line, err);
    return 0;
  } catch (const TClassifyUsage& e) {
    err << "TesselClassify: " << e.message << '\n' << kUsage << "Try 'TesselClassify --help' for more.\n";
  } catch (const TRunError& e) {
    err << "TesselClassify: " << Where(e) << '\n';
  } catch (const std::bad_alloc&) {
    err << "TesselClassify: not enough memory to classify " << line.dataFile << '\n';
  }
  return 1;
}

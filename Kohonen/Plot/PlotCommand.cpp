/*
 * Turns a command line into one finished picture file. ParsePlotLine fills a TPlotLine without
 * opening the named files; Plot then loads the weights, adds what the map, data and cluster files
 * supply to one shared TMapSummary, settles the kinds, draws the whole text in memory and writes
 * it last. The loading steps must run before the kinds are chosen and checked, since both depend
 * on what the summary holds. Helpers turn the readers' exception types into TRunError with the
 * file named, and RunTesselPlot turns that or a TPlotUsage into a message and exit status 1.
 */
#include "PlotCommand.h"

#include <sys/stat.h>

#include <ostream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <utility>

#include "ClusterFile.h"
#include "CsvFile.h"
#include "Exception.h"
#include "Filer.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "PictureKinds.h"
#include "TesselVersion.h"
#include "ToolArguments.h"

namespace {

const char* const kUsage = "Usage: TesselPlot [options] WeightFile OUTPUT\n";
const std::string kVersion = std::string("TesselPlot (Tessel) ") + kTesselVersion;
// Plain text that nothing ties to the parser: an option added, renamed or dropped in ParsePlotLine
// has to be changed here by hand.
const char* const kHelp =
    "Draws a self-organizing map as an SVG picture (OUTPUT ending in .svg) or a\n"
    "self-contained HTML page with a tooltip per unit (OUTPUT ending in .html).\n"
    "An OUTPUT ending in .svgz is the SVG picture compressed with gzip.\n"
    "WeightFile is a network file, a SOM_PAK codebook (.cod) or an ESOM .wts.\n"
    "\n"
    "  --map MapFile        a map file that Tessel wrote: labels (and, without\n"
    "                       --data, hits as summed label weights) per unit\n"
    "  --data DataFile      rows to project onto the map with the exact winner\n"
    "                       search: hits, and labels when the rows carry them (a data\n"
    "                       set, CSV, SOM_PAK data or ESOM .lrn file)\n"
    "  --clusters ClusterFile  a cluster file of the map (TesselCluster wrote it, or\n"
    "                       any table of the units' coordinates and clusters): the\n"
    "                       borders between clusters drawn as black lines over\n"
    "                       every kind\n"
    "  --kind LIST          comma-separated: umatrix, hits, labels, planes,\n"
    "                       clusters, all (all: the first four; default: umatrix,\n"
    "                       and labels when they are known); hits and labels are\n"
    "                       drawn over the U-matrix when it is asked for, on plain\n"
    "                       cells otherwise; clusters colours each unit by its\n"
    "                       cluster (needs --clusters)\n"
    "  --umatrix full       draw the distances between the units as cells too\n"
    "                       (default: units, one cell per unit); rectangular maps\n"
    "                       only, a hexagonal map is refused\n"
    "  --title TEXT         a title above the picture\n"
    "  --delimiter C, --header, --no-header, --columns LIST, --label NAME|NUMBER,\n"
    "  --weight NAME|NUMBER, --missing drop-row, --decimal C, --skip-lines N\n"
    "                       how a data file in CSV or SOM_PAK format is read, as\n"
    "                       for TesselTrain and TesselConvert (--delimiter\n"
    "                       whitespace for runs of blanks and tabs)\n"
    "  --quiet              print no notes (columns left out, ignored qualifiers)\n"
    "  -h, --help           show this help\n"
    "  --version            show the version\n"
    "\n"
    "A map of three or more dimensions is drawn as one panel per value of its\n"
    "leading coordinates, at most 64; a picture draws at most 1048576 cells.\n"
    "A hexagonal map is drawn as hexagons, odd rows half a cell to the right; a\n"
    "map that is hexagonal or toroidal says so, with its size, above the picture.\n"
    "The exit status is 0 on success and 1 otherwise.\n";

// For faults in the arguments: RunTesselPlot prints the usage line and the --help hint after this
// message, which it does not do after Fail. Being [[noreturn]], it lets callers go on as if the
// check had passed.
[[noreturn]] void Usage(std::string message) { throw TPlotUsage{std::move(message)}; }

// A failure of the run, in full: file, place and what is wrong.
struct TRunError {
  std::string message;
};

// Often called inside a catch block; the TRunError thrown there leaves the whole try statement, so
// the sibling handlers below cannot catch it and wrap the message twice.
[[noreturn]] void Fail(std::string message) { throw TRunError{std::move(message)}; }

// A file name carried by the exception wins over the caller's, so the message points to the file
// the reader was in; the caller's name only fills the gap when there is none.
std::string Where(const std::string& file, const TInterchangeError& e) {
  return (e.file.empty() ? file : e.file) + PlaceOf(e) + ": " + e.message;
}

// The size test must come first: with a text shorter than the ending, the unsigned subtraction
// would wrap and compare would throw std::out_of_range. The match is exact and case-sensitive:
// "map.svgz" does not end in ".svg", because its last four characters are "svgz", and "map.SVG"
// does not either.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// stat follows symbolic links, so a link to a regular file counts as one. A path that cannot be
// examined, such as a missing file, gives false.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// ChooseKinds hands back the name it did not know, or nothing when the list was good; only the
// first case ends in a usage error.
void ApplyKinds(const std::string& list, TPictureOptions& picture) {
  if (const std::optional<std::string> unknown = ChooseKinds(list, picture))
    Usage("--kind: unknown kind \"" + *unknown + "\"; the kinds are " + kPictureKindNames);
}

std::unique_ptr<TKohonenNetwork> LoadWeights(const std::string& file, bool quiet, std::ostream& err) {
  try {
    TOpenedMap opened = OpenMap(file);
    if (!quiet)
      for (const std::string& note : opened.notes) err << "TesselPlot: " << file << ": " << note << '\n';
    // The map is a member of a local, not a local itself, so without std::move the return would
    // try to copy it.
    return std::move(opened.map);
  } catch (const TKindError& e) {
    Fail(file + ": it " + e.message + "; give a network file, a SOM_PAK codebook or an ESOM .wts");
  } catch (const TOpenError& e) {
    // What the network reader, which once took every name but a regular
    // file's, says of a file it cannot open.
    Fail(file + ": " + (IsRegularFile(file) ? e.message : std::string("Error on File Open")));
  } catch (const TInterchangeError& e) {
    Fail(Where(file, e));
  }
}

// The exception's message is optional, hence the fallback text; the weight file's name and the
// likely cause are added because the exception is caught here without either.
TCodebook ReadCodebook(const TKohonenNetwork& map, const std::string& file) {
  try {
    return TCodebook::Read(map, "TesselPlot");
  } catch (const TException& e) {
    Fail(file + ": " + e.message.value_or("Invalid Map") +
         ": its grid does not cover the map layer, or it has no map weights");
  }
}

void TakeMapFile(TMapSummary& summary, const TPlotLine& line) {
  const std::string& file = line.mapFile;
  // Starts null so that the handlers can delete it whether or not the loader had set it before
  // throwing. They must do so themselves, as the unique_ptr takes ownership only after the try
  // block.
  Data* first = nullptr;
  int status = 0;
  try {
    status = FileTools().LoadDataSet(file.c_str(), &first);
  } catch (const FileTools::Error& e) {
    delete first;
    Fail(file + ", line " + std::to_string(e.line) + ": " + e.message);
  } catch (const TException& e) {
    delete first;
    Fail(file + ": " + e.message.value_or("table error"));
  }
  const std::unique_ptr<Data> table(first);
  // Tested before the general check, which would otherwise report a file that cannot be opened as
  // one with the wrong contents.
  if (status == FILE_OPEN_ERROR) Fail(file + ": cannot open the file");
  if (status != SUCCESS || !table)
    Fail(file + ": not a map file: it must hold one table of one row per unit");
  // A fault's row counts from 1; 0 means that no single row is to blame, and the message then
  // names the file alone. Row 5 gives "FILE, row 5: ...".
  try {
    TakeMapTable(summary, *table);
  } catch (const TSummaryFault& f) {
    Fail(file + (f.row > 0 ? ", row " + std::to_string(f.row) : std::string()) + ": " + f.message +
         "; it does not belong to the map in " + line.weightFile);
  }
}

// The header's names of the chosen input columns of a CSV file; empty when
// the file has no header.
std::vector<std::string> InputNames(const TRowSource& source) {
  // Only a CSV source has header names; for any other kind of source the cast gives null and the
  // list stays empty.
  const auto* csv = dynamic_cast<const TCsvSource*>(&source);
  if (csv == nullptr || !csv->HasHeader()) return {};
  std::vector<std::string> names;
  for (const int column : csv->InputColumns()) {
    const std::size_t c = static_cast<std::size_t>(column);
    const std::string name = c < csv->HeaderNames().size() ? csv->HeaderNames()[c] : std::string();
    // The number is the position among the chosen columns, not in the file: names.size() is read
    // before the push. Chosen columns headed "a", "" and "c" become "a", "input 2" and "c". A
    // column beyond the end of the header gets such a name too.
    names.push_back(name.empty() ? "input " + std::to_string(names.size() + 1) : name);
  }
  return names;
}

void ProjectDataFile(TMapSummary& summary, const TPlotLine& line, std::ostream& err) {
  const std::string& file = line.dataFile;
  try {
    const TOpenedTable table = OpenTable(file, line.table);
    summary.inputNames = InputNames(*table.rows);
    // The last argument is true only when the rows carry labels and no --map was given, so a map
    // file's labels take precedence over those of the data.
    ProjectRows(summary, *table.rows, line.mapFile.empty() && table.rows->Labelled());
    // Printed after the projection, so a run that fails on a row shows the error without these
    // notes before it.
    if (!line.quiet)
      for (const std::string& note : SourceNotes(*table.rows)) err << "TesselPlot: " << file << ": " << note << '\n';
  } catch (const TKindError& e) {
    Fail(file + ": it " + e.message);
  } catch (const TInterchangeError& e) {
    Fail(Where(file, e));
  } catch (const TSummaryFault& f) {
    // A fault with a row is put down to that row; one without concerns the file as a whole, so the
    // message also names the weight file it fails to match.
    Fail(file + (f.row > 0 ? ", row " + std::to_string(f.row) : std::string()) + ": " + f.message +
         (f.row > 0 ? "" : "; it does not belong to the map in " + line.weightFile));
  }
}

// Needs the codebook already in the summary, since the cluster file is read against the map's
// units.
void TakeClusterFile(TMapSummary& summary, const TPlotLine& line) {
  try {
    summary.clusters = ReadClusterFile(line.clusterFile, summary.codebook);
  } catch (const TInterchangeError& e) {
    Fail(Where(line.clusterFile, e));
  }
}

// A .svgz, SVG's name for a compressed picture, is written as gzip.
void WriteOutput(const std::string& file, const std::string& text) {
  // The ending alone decides on compression; ".svg" and ".html" are written as plain text.
  TOutputFile target(file, EndsWith(file, ".svgz"));
  if (!target.Ok()) Fail(file + ": cannot create the file (is the folder there and writable?)");
  target.Stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  // The result of write is not tested on its own; failure is reported here, before Place puts the
  // new file under its final name. Keep this order, or a failed write could replace an earlier
  // good picture.
  if (!target.Prepare()) Fail(file + ": cannot write the file (is the disk full?)");
  if (!target.Place()) Fail(file + ": cannot put the new file in place of the earlier one");
}

// Takes its own copy of the line, so that kinds filled in by default do not reach the caller's.
void Plot(TPlotLine line, std::ostream& err) {
  const std::unique_ptr<TKohonenNetwork> map = LoadWeights(line.weightFile, line.quiet, err);
  TMapSummary summary = SummarizeMap(ReadCodebook(*map, line.weightFile));
  if (!line.mapFile.empty()) TakeMapFile(summary, line);
  if (!line.dataFile.empty()) ProjectDataFile(summary, line, err);
  if (!line.clusterFile.empty()) TakeClusterFile(summary, line);
  // Must follow the three loads above, because the default depends on whether labels are known by
  // now. An explicit --kind is left as given.
  if (!line.kindGiven) DefaultKinds(summary, line.picture);
  // Catches kinds that the loaded files cannot supply before any drawing starts. The cases need no
  // break, since Fail does not return.
  switch (LackOf(summary, line.picture)) {
    case TPictureLack::FullUMatrixOnHexagons:
      Fail(line.weightFile +
           ": --umatrix full draws the cells between the units of a rectangular grid; this map is "
           "hexagonal: give --umatrix units");
    case TPictureLack::Hits: Fail("--kind hits needs a map file (--map) or a data file (--data)");
    case TPictureLack::Labels:
      Fail("--kind labels needs a map file (--map) or a data file whose rows carry labels (--data)");
    case TPictureLack::Clusters: Fail("--kind clusters needs a cluster file (--clusters)");
    case TPictureLack::None: break;
  }
  std::string text;
  // The picture is complete in memory before WriteOutput opens anything, so a refusal to draw
  // leaves the output file untouched.
  try {
    text = line.html ? DrawHtml(summary, line.picture) : DrawSvg(summary, line.picture);
  } catch (const TPictureRefusal& r) {
    Fail(line.weightFile + ": " + r.message);
  }
  WriteOutput(line.output, text);
}

}  // namespace

TPlotLine ParsePlotLine(const std::vector<std::string>& args) {
  TPlotLine line;
  TToolArguments split;
  try {
    split = SplitArguments(args, {"--header", "--no-header", "--quiet"},
                           {"--map", "--data", "--clusters", "--kind", "--umatrix", "--title", "--columns",
                            "--label", "--weight", "--delimiter", "--missing", "--decimal",
                            "--skip-lines"});
  } catch (const TArgumentError& bad) {
    Usage(bad.message);
  }
  line.help = split.help;
  line.version = split.version;
  // Returns before the files are counted, so "--help" works with no file names; the other fields
  // keep their defaults.
  if (line.help || line.version) return line;

  const std::vector<std::string>& files = split.files;
  // Each option overwrites what an earlier one set, so the later of two wins. --header and
  // --no-header share one field and override each other in the same way.
  for (const auto& [name, value] : split.options) {
    if (name == "--header" || name == "--no-header") {
      line.table.csv.header = name == "--header" ? THeader::Yes : THeader::No;
      continue;
    }
    if (name == "--quiet") {
      line.quiet = true;
      continue;
    }
    // The conditional below yields the field itself, not a copy, so the assignment lands in
    // mapFile or dataFile.
    if (name == "--map" || name == "--data") {
      if (value.empty()) Usage(name + " needs a file name");
      (name == "--map" ? line.mapFile : line.dataFile) = value;
    } else if (name == "--clusters") {
      if (value.empty()) Usage("--clusters needs a file name");
      line.clusterFile = value;
    } else if (name == "--kind") {
      ApplyKinds(value, line.picture);
      line.kindGiven = true;
    } else if (name == "--umatrix") {
      if (value != "full" && value != "units")
        Usage("--umatrix: give full or units, not \"" + value + "\"");
      line.picture.fullUMatrix = value == "full";
    } else if (name == "--title") {
      line.picture.title = value;
    } else {
      // Whatever has no branch above is taken for a table option, such as --columns or --decimal.
      // A new option of the program's own needs both an entry in the SplitArguments lists and a
      // branch before this one.
      try {
        ApplyTableOption(name, value, line.table);
      } catch (const TInterchangeError& e) {
        Usage(e.message);
      }
    }
  }
  // Checked after the options, so a bad option value is reported before a wrong number of files.
  // files[2] is the first one too many.
  if (files.size() != 2)
    Usage(files.size() < 2 ? "give a weight file and an output file"
                           : "more than two files: " + files[2]);
  line.weightFile = files[0];
  line.output = files[1];
  line.html = EndsWith(line.output, ".html");
  // ".svgz" needs its own test, as it does not end in ".svg". Both leave html false and so are
  // drawn by DrawSvg.
  if (!line.html && !EndsWith(line.output, ".svg") && !EndsWith(line.output, ".svgz"))
    Usage(line.output + ": the output's name must end in .svg (a picture) or .html (a page)");
  return line;
}

int RunTesselPlot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Declared outside the try block so that the out-of-memory handler can still read the output's
  // name; it is empty if parsing did not finish.
  TPlotLine line;
  try {
    line = ParsePlotLine(args);
    if (line.help) {
      out << kUsage << kHelp;
      return 0;
    }
    if (line.version) {
      out << kVersion << '\n';
      return 0;
    }
    Plot(line, err);
    return 0;
  } catch (const TPlotUsage& e) {
    err << "TesselPlot: " << e.message << '\n' << kUsage << "Try 'TesselPlot --help' for more.\n";
  } catch (const TRunError& e) {
    err << "TesselPlot: " << e.message << '\n';
  } catch (const std::bad_alloc&) {
    err << "TesselPlot: not enough memory";
    if (!line.output.empty()) err << " to draw " << line.output;
    err << '\n';
  }
  return 1;
}

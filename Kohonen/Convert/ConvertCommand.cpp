#include "ConvertCommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "CodebookCsv.h"
#include "DataSetStream.h"
#include "EsomBm.h"
#include "EsomLrn.h"
#include "EsomNames.h"
#include "EsomUmx.h"
#include "EsomWts.h"
#include "InputFile.h"
#include "MapGrid.h"
#include "OutputFile.h"
#include "SomPakCodebook.h"
#include "TesselVersion.h"
#include "ToolArguments.h"

namespace {

const char* const kUsage = "Usage: TesselConvert [--from FORMAT] [--to FORMAT] [options] INPUT OUTPUT\n";
const std::string kVersion = std::string("TesselConvert (Tessel) ") + kTesselVersion;
const char* const kHelp =
    "Converts a table or a map between file formats.\n"
    "\n"
    "Tables: dataset (this system's data set or map file), csv, sompak-data (.dat),\n"
    "        esom-lrn (.lrn, with the .cls beside it for the labels)\n"
    "Maps:   network (this system's weight file), sompak-codes (.cod), esom-wts (.wts)\n"
    "Written from a table and a map: esom-bm (.bm, best matches, counted from 0)\n"
    "Written from a map: esom-umx (.umx, the U-matrix of a 2-D map), csv (the\n"
    "        codebook: x1..xN, then the unit's grid coordinates grid1..gridD)\n"
    "Written from a labelled table: esom-names (.names, the rows' first labels)\n"
    "\n"
    "  --from FORMAT        the input's format (default: recognised from its content)\n"
    "  --to FORMAT          the output's format (default: from the extension .csv,\n"
    "                       .cod, .lrn, .bm, .umx or .names; .dat and .wts need --to)\n"
    "  --delimiter C        CSV field separator: one character, or \"tab\" (default ,),\n"
    "                       or \"whitespace\" to read runs of blanks and tabs with #\n"
    "                       comments (read only: a CSV is written with ,)\n"
    "  --decimal ,          read CSV numbers with a decimal comma (13,2); the\n"
    "                       delimiter is then ; unless given, and never ,\n"
    "  --skip-lines N       CSV: pass over the first N lines (such as a count line)\n"
    "  --header, --no-header  the CSV's first row is, or is not, a header\n"
    "                       (default: a header when its fields are not numbers in\n"
    "                       columns that are numbers below it)\n"
    "  --columns LIST       CSV input columns: names, 1-based numbers and ranges N-M,\n"
    "                       comma-separated (default: every numeric column)\n"
    "  --label NAME|NUMBER  CSV label column, or none (default: a column named\n"
    "                       \"label\", else the one non-numeric column)\n"
    "  --weight NAME|NUMBER CSV label weight column (default: a column named \"weight\")\n"
    "  --missing drop-row   SOM_PAK data: leave out rows with a missing value \"x\"\n"
    "                       (default: refuse them)\n"
    "  --hexagonal-as-rect  SOM_PAK codebook: take a hexagonal grid's units in order\n"
    "                       onto a rectangular grid (default: a hexagonal map)\n"
    "  --map MapFile        esom-bm: the map the rows are projected on (network,\n"
    "                       sompak-codes or esom-wts, recognised from its content)\n"
    "  -h, --help           show this help\n"
    "  --version            show the version\n"
    "\n"
    "Label texts the data set format cannot hold as they stand (blanks, brackets,\n"
    "\"=\", \"/\", non-ASCII bytes, \"%\") are kept as %XX escapes and turned back\n"
    "when written to CSV. An input compressed with gzip is read as it stands; an\n"
    "OUTPUT ending in .gz is written compressed (its format from the name before\n"
    "the .gz; an .lrn.gz keeps its .cls beside it, plain, as X.cls).\n"
    "The exit status is 0 on success and 1 otherwise.\n";

// Never returns, so functions with a result, such as FormatFromExtension, can end in a call to it.
[[noreturn]] void Usage(std::string message) { throw TConvertUsage{std::move(message)}; }

// The dot is part of the result: "a/b.csv" gives ".csv". A dot before the last slash belongs to a
// folder, so "v1.2/out" gives an empty string.
std::string Extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

// A failure of the run, with the file it concerns.
struct TRunError {
  std::string file;
  TInterchangeError error;
};

std::string Where(const TRunError& e) {
  return (e.error.file.empty() ? e.file : e.error.file) + PlaceOf(e.error) + ": " + e.error.message;
}

// Runs `step`, turning its TInterchangeError into a TRunError about `file`.
template <typename Step>
auto About(const std::string& file, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const TInterchangeError& e) {
    throw TRunError{file, e};
  }
}

// An output written through a TOutputFile, so that it appears complete or
// not at all, compressed when its name ends in .gz.
class TOutput {
 public:
  explicit TOutput(const std::string& name) : file_(name) {
    if (!file_.Ok()) ThrowInterchange("cannot create the file (is the folder there and writable?)");
  }
  std::ostream& Stream() { return file_.Stream(); }
  // `failure` is what a write that did not reach the disk is called.
  void Commit(const char* failure = "cannot write the file (is the disk full?)") {
    Prepare(failure);
    Place();
  }
  // Commit() in two steps, so that two outputs are both whole on disk
  // before either is put in place.
  void Prepare(const char* failure = "cannot write the file (is the disk full?)") {
    if (!file_.Prepare()) ThrowInterchange(failure);
  }
  void Place() {
    if (!file_.Place()) ThrowInterchange("cannot put the new file in place of the earlier one");
  }

 private:
  TOutputFile file_;
};

// Whether two names reach one file: the same device and inode where both
// exist, else the same absolute name once "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ignored;
  return std::filesystem::absolute(a, ignored).lexically_normal() ==
         std::filesystem::absolute(b, ignored).lexically_normal();
}

// The class file beside an .lrn output: X.cls for X.lrn and for X.lrn.gz
// alike, where the .lrn's readers look for it. Its own name decides how it
// is written, so it is plain text beside a compressed .lrn.
std::string ClassOutputFor(const std::string& name) { return ClassFileFor(WithoutGzip(name)); }

// An .lrn's class file is its second output, written or removed with it: a
// name whose class file is the output itself is refused before anything is
// written, since the labels would overwrite the data.
void CheckClassFileApart(const std::string& name) {
  const std::string classes = ClassOutputFor(name);
  if (SameFile(name, classes))
    Usage(name + ": the class file of this .lrn output would be the output itself (" + classes +
          "); give the output a name ending in .lrn");
}

// An unlabelled .lrn leaves no class file of an older one beside it, whose
// labels would be read back with the new rows. Called once the .lrn is in
// place.
void RemoveStaleClassFile(const std::string& name) {
  const std::string classes = ClassOutputFor(name);
  if (std::remove(classes.c_str()) != 0 && errno != ENOENT)
    throw TRunError{classes, TInterchangeError{"cannot remove this class file of an older .lrn; its labels do not "
                                               "belong to the new rows",
                                               0, 0, {}}};
}

void Say(std::ostream& err, const TConvertLine& line, const std::string& file,
         const std::vector<std::string>& notes) {
  if (line.quiet) return;
  for (const std::string& note : notes) err << "TesselConvert: " << file << ": " << note << '\n';
}

// The map of --map, in any map format, its notes said. A table there, or a
// file that cannot be opened, is read as a network file, the one format
// --map once took, so that its reader's own words name the fault.
std::unique_ptr<TKohonenNetwork> ReadProjectionMap(const TConvertLine& line, std::ostream& err) {
  TMapOptions options;
  options.hexagonalAsRect = line.hexagonalAsRect;
  try {
    TOpenedMap opened = OpenMap(line.map, options);
    Say(err, line, line.map, opened.notes);
    return std::move(opened.map);
  } catch (const TKindError&) {
    return LoadMapFile(line.map);
  } catch (const TOpenError&) {
    return LoadMapFile(line.map);
  }
}

void WriteTable(const TConvertLine& line, TFormat to, TRowSource& source, const std::string& input,
                std::ostream& err) {
  const std::string& name = line.output;
  std::unique_ptr<TKohonenNetwork> map;
  if (to == TFormat::EsomBm) {
    if (line.map.empty()) Usage("--to esom-bm needs --map WeightFile, the map to project the rows on");
    map = About(line.map, [&] { return ReadProjectionMap(line, err); });
  }
  if (to == TFormat::EsomNames && !source.Labelled())
    throw TRunError{input, TInterchangeError{"the table has no labels, so it has no names to write", 0, 0, {}}};
  if (to == TFormat::EsomLrn) CheckClassFileApart(name);
  const auto out = About(name, [&] { return std::make_unique<TOutput>(name); });
  std::unique_ptr<TOutput> classes;
  std::ostream* classStream = nullptr;
  if (to == TFormat::EsomLrn && source.Labelled()) {
    const std::string clsName = ClassOutputFor(name);
    classes = About(clsName, [&] { return std::make_unique<TOutput>(clsName); });
    classStream = &About(clsName, [&]() -> std::ostream& { return classes->Stream(); });
  }
  std::ostream* stream = &About(name, [&]() -> std::ostream& { return out->Stream(); });
  try {
    switch (to) {
      case TFormat::DataSet:
        try {
          WriteDataSetFile(source, *stream);
        } catch (const TInterchangeError& e) {
          // The writer's own faults concern the output, the source's the input.
          if (e.message.rfind("cannot write", 0) == 0) throw TRunError{name, e};
          throw;
        }
        break;
      case TFormat::Csv:
        WriteCsv(source, *stream, line.table.csv.delimiter);
        break;
      case TFormat::SomPakData:
        WriteSomPakData(source, *stream);
        break;
      case TFormat::EsomLrn:
        WriteEsomLrn(source, *stream, classStream);
        break;
      case TFormat::EsomNames:
        WriteEsomNames(source, *stream);
        break;
      case TFormat::EsomBm:
        try {
          WriteEsomBm(*map, source, *stream);
        } catch (const TInterchangeError& e) {
          if (e.line == 0) throw TRunError{line.map, e};
          throw;
        }
        break;
      default:
        Usage(std::string("a table cannot be written as ") + FormatName(to));
    }
  } catch (const TInterchangeError& e) {
    throw TRunError{input, e};
  }
  // Both files are written whole before either is renamed, and the class
  // file goes in place first: the .lrn, the file named on the command line
  // and the one its readers open first, is the last step, so a failure at
  // any earlier point (the .cls cannot be replaced) leaves the earlier pair
  // as it was. Only a rename of the .lrn failing right after the .cls's can
  // leave new labels beside old rows, which the readers catch wherever the
  // row counts differ.
  About(name, [&] { out->Prepare(); });
  if (classes) About(ClassOutputFor(name), [&] { classes->Prepare(); });
  if (classes) About(ClassOutputFor(name), [&] { classes->Place(); });
  About(name, [&] { out->Place(); });
  if (to == TFormat::EsomLrn && !classes) RemoveStaleClassFile(name);
}

void WriteMap(const TConvertLine& line, TFormat to, TKohonenNetwork& map) {
  const std::string& name = line.output;
  if (to == TFormat::DataSet || to == TFormat::SomPakData || to == TFormat::EsomLrn || to == TFormat::EsomBm ||
      to == TFormat::EsomNames)
    Usage(std::string("a map cannot be written as ") + FormatName(to) +
          "; maps are written as network, sompak-codes, esom-wts, esom-umx or csv");
  const auto out = About(name, [&] { return std::make_unique<TOutput>(name); });
  About(name, [&] {
    if (to == TFormat::Network) {
      try {
        FileTools().WriteNetwork(out->Stream(), &map);
      } catch (const FileTools::Error& e) {
        ThrowInterchange(e.message);
      }
      // The network writer's own word for it, as when it wrote the file.
      out->Commit("Error on File Write");
      return;
    }
    if (to == TFormat::SomPakCodes)
      WriteSomPakCodebook(map, out->Stream());
    else if (to == TFormat::EsomUmx)
      WriteEsomUmx(map, out->Stream());
    else if (to == TFormat::Csv)
      WriteCodebookCsv(map, out->Stream(), line.table.csv.delimiter);
    else
      WriteEsomWts(map, out->Stream());
    out->Commit();
  });
}

void Convert(const TConvertLine& line, std::ostream& err) {
  const TFormat to = line.to ? *line.to : FormatFromExtension(line.output);
  TInputFile input = About(line.input, [&] { return TInputFile(line.input, line.from); });
  const TFormat from = input.Format();
  if (from == TFormat::EsomBm || from == TFormat::EsomUmx || from == TFormat::EsomNames)
    Usage(std::string(FormatName(from)) + " is written, not read");
  const auto say = [&](const std::vector<std::string>& notes) { Say(err, line, line.input, notes); };
  if (HoldsTable(from)) {
    if (!HoldsTable(to) && to != TFormat::EsomBm && to != TFormat::EsomNames)
      Usage(std::string("the input holds a table (") + FormatName(from) + "), which cannot be written as " +
            FormatName(to));
    try {
      TOpenedTable table = OpenTable(std::move(input), line.table);
      WriteTable(line, to, *table.rows, line.input, err);
      say(SourceNotes(*table.rows));
    } catch (const TInterchangeError& e) {
      throw TRunError{line.input, e};
    }
    return;
  }
  if ((HoldsTable(to) && to != TFormat::Csv) || to == TFormat::EsomBm || to == TFormat::EsomNames)
    Usage(std::string("the input holds a map (") + FormatName(from) + "), which cannot be written as " +
          FormatName(to));
  TMapOptions options;
  options.hexagonalAsRect = line.hexagonalAsRect;
  TOpenedMap opened = About(line.input, [&] { return OpenMap(input, options); });
  say(opened.notes);
  WriteMap(line, to, *opened.map);
}

}  // namespace

TConvertLine ParseConvertLine(const std::vector<std::string>& args) {
  TConvertLine line;
  TToolArguments split;
  try {
    split = SplitArguments(args, {"--header", "--no-header", "--hexagonal-as-rect", "--quiet"},
                           {"--from", "--to", "--delimiter", "--columns", "--label", "--weight",
                            "--missing", "--map", "--decimal", "--skip-lines"});
  } catch (const TArgumentError& bad) {
    Usage(bad.message);
  }
  line.help = split.help;
  line.version = split.version;
  if (line.help || line.version) return line;

  const std::vector<std::string>& files = split.files;
  for (const auto& [name, value] : split.options) {
    if (name == "--header" || name == "--no-header") {
      line.table.csv.header = name == "--header" ? THeader::Yes : THeader::No;
      continue;
    }
    if (name == "--hexagonal-as-rect") {
      line.hexagonalAsRect = true;
      continue;
    }
    if (name == "--quiet") {
      line.quiet = true;
      continue;
    }
    if (name == "--from" || name == "--to") {
      const auto format = FormatNamed(value);
      if (!format)
        Usage(name + ": unknown format \"" + value +
              "\"; the formats are dataset, network, csv, sompak-data, sompak-codes, esom-lrn, esom-wts, esom-bm, "
              "esom-umx, esom-names");
      (name == "--from" ? line.from : line.to) = format;
    } else if (name == "--map") {
      if (value.empty()) Usage("--map needs a weight file");
      line.map = value;
    } else {
      try {
        ApplyTableOption(name, value, line.table);
      } catch (const TInterchangeError& e) {
        Usage(e.message);
      }
    }
  }
  if (files.size() != 2)
    Usage(files.size() < 2 ? "give an input and an output file" : "more than two files: " + files[2]);
  line.input = files[0];
  line.output = files[1];
  if (line.from == TFormat::EsomBm) Usage("--from esom-bm: best-match files are written, not read");
  if (line.from == TFormat::EsomUmx || line.from == TFormat::EsomNames)
    Usage(std::string("--from ") + FormatName(*line.from) + ": written, not read");
  return line;
}

TFormat FormatFromExtension(const std::string& fileName) {
  // X.cod.gz is a compressed .cod.
  const std::string ext = Extension(WithoutGzip(fileName));
  if (ext == ".csv") return TFormat::Csv;
  if (ext == ".cod") return TFormat::SomPakCodes;
  if (ext == ".lrn") return TFormat::EsomLrn;
  if (ext == ".bm") return TFormat::EsomBm;
  if (ext == ".umx") return TFormat::EsomUmx;
  if (ext == ".names") return TFormat::EsomNames;
  if (ext == ".dat")
    Usage(fileName + ": \".dat\" names data set files of this system and SOM_PAK data files alike; give "
                     "--to dataset or --to sompak-data");
  if (ext == ".wts")
    Usage(fileName + ": \".wts\" names network files of this system and ESOM codebooks alike; give --to "
                     "network or --to esom-wts");
  Usage(fileName + ": cannot tell the output format from the name; give --to FORMAT");
}

int RunTesselConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TConvertLine line;
  try {
    line = ParseConvertLine(args);
    if (line.help) {
      out << kUsage << kHelp;
      return 0;
    }
    if (line.version) {
      out << kVersion << '\n';
      return 0;
    }
    Convert(line, err);
    return 0;
  } catch (const TConvertUsage& e) {
    err << "TesselConvert: " << e.message << '\n' << kUsage << "Try 'TesselConvert --help' for more.\n";
  } catch (const TRunError& e) {
    err << "TesselConvert: " << Where(e) << '\n';
  } catch (const std::bad_alloc&) {
    err << "TesselConvert: not enough memory";
    if (!line.output.empty()) err << " to convert " << line.input << " to " << line.output;
    err << '\n';
  }
  return 1;
}

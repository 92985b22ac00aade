/*
 * Opens a file, or "-", as a map or as a source of rows. The TInputFile constructor refuses
 * missing paths and folders, spools the input where needed and settles the format; OpenMap and
 * OpenTable then choose the reader for that format, or throw TKindError when the input is of the
 * other kind. Readers work on Path(), which may be a spool, while errors carry Name(), as the
 * caller gave it. OpenTable returns the input and any class file spool together with the rows that
 * read from them.
 */
#include "InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "DataSetStream.h"
#include "EsomLrn.h"
#include "EsomWts.h"
#include "MapGrid.h"
#include "SomPakCodebook.h"

namespace {

[[noreturn]] void CannotOpen(const std::string& name, std::string why) {
  TOpenError e;
  e.message = std::move(why);
  e.file = name;
  throw e;
}

// The kind of file at `path`: 'r' regular, 'd' folder, 'o' something else
// that exists (a pipe, a terminal), 0 nothing.
char KindOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return S_ISREG(info.st_mode) ? 'r' : S_ISDIR(info.st_mode) ? 'd' : 'o';
}

// Regular files only, though stat follows links, so a link to one counts; a folder or pipe of that
// name does not.
bool Exists(const std::string& path) { return KindOf(path) == 'r'; }

// `e` with the input's name where it names no file of its own.
TInterchangeError Named(TInterchangeError e, const std::string& name) {
  // A name already set is kept, so a fault in the class file is not blamed on the main input.
  if (e.file.empty()) e.file = name;
  return e;
}

[[noreturn]] void WrongKind(const TInputFile& input, std::string what) {
  TKindError e;
  e.message = std::move(what);
  e.file = input.Name();
  e.format = input.Format();
  throw e;
}

// The name the class file of an .lrn is found by: the name given, less a
// ".gz" that told of its compression; a pipe without a name has none.
std::string ClassFileBeside(const std::string& name) {
  if (name == "-") return {};
  const std::size_t n = name.size();
  // "a.lrn.gz" is looked up as "a.lrn". A name that is nothing but ".gz" stays whole, as n must
  // exceed 3.
  return ClassFileFor(n > 3 && name.compare(n - 3, 3, ".gz") == 0 ? name.substr(0, n - 3) : name);
}

// Makes the row source for the input's format. `beside` receives the spool of a class file, if one
// was needed; the caller keeps it, because the source is opened on its path.
std::unique_ptr<TRowSource> SourceFor(const TInputFile& input, const TTableOptions& options,
                                      std::optional<TSpool>& beside) {
  const std::string& path = input.Path();
  switch (input.Format()) {
    case TFormat::DataSet:
      return std::make_unique<TDataSetSource>(path, options.threads, options.dropOutputs);
    case TFormat::Csv:
      return std::make_unique<TCsvSource>(OpenFileInput(path), options.csv);
    case TFormat::SomPakData:
      return std::make_unique<TSomPakDataSource>(OpenFileInput(path), options.missing);
    case TFormat::EsomLrn: {
      const std::string classes = ClassFileBeside(input.Name());
      // The class file is optional: without one the source gets an empty TOpenInput in its place.
      if (classes.empty() || !Exists(classes))
        return std::make_unique<TEsomLrnSource>(OpenFileInput(path), TOpenInput(), classes);
      try {
        beside = SpoolInput(classes, TPipes::Spool);
      } catch (const TInterchangeError& e) {
        CannotOpen(classes, e.message);
      }
      return std::make_unique<TEsomLrnSource>(OpenFileInput(path),
                                              OpenFileInput(beside ? beside->Path() : classes), classes);
    }
    // The map formats end up here. WrongKind does not return, so no value is needed after the
    // switch.
    default:
      WrongKind(input, std::string("holds a map (") + FormatName(input.Format()) + "), not rows of data");
  }
}

}  // namespace

TInputFile::TInputFile(std::string name, std::optional<TFormat> format) : name_(std::move(name)), path_(name_) {
  // "-" is not looked up on disk; counted as 'o', like a pipe, it passes the check below and goes
  // to SpoolInput.
  const char kind = name_ == "-" ? 'o' : KindOf(name_);
  if (kind == 'd' || kind == 0) CannotOpen(name_, "cannot open the file");
  try {
    spool_ = SpoolInput(name_, TPipes::Spool);
  } catch (const TInterchangeError& e) {
    CannotOpen(name_, e.message);
  }
  // With no spool, path_ remains the name itself.
  if (spool_) path_ = spool_->Path();
  // A format given by the caller is taken without a look at the content.
  if (format) {
    format_ = *format;
    return;
  }
  try {
    // Reads path_ rather than name_, so it must follow the spooling: bytes sniffed straight from a
    // pipe would be gone when the reader came for them.
    format_ = SniffFormat(path_);
  } catch (const TInterchangeError& e) {
    CannotOpen(name_, e.message);
  }
}

TOpenedMap OpenMap(const TInputFile& input, const TMapOptions& options) {
  const TFormat format = input.Format();
  // Decided from the format alone, before the reader is started.
  if (format != TFormat::Network && format != TFormat::SomPakCodes && format != TFormat::EsomWts)
    WrongKind(input, std::string("holds a table (") + FormatName(format) + "), not a map");
  TOpenedMap opened;
  try {
    if (format == TFormat::Network) {
      // Takes a path and does its own opening; `notes` stays empty for this format.
      opened.map = LoadMapFile(input.Path());
      return opened;
    }
    const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(input.Path().c_str());
    if (!in) CannotOpen(input.Name(), "cannot open the file");
    opened.map = format == TFormat::SomPakCodes ? ReadSomPakCodebook(*in, options.hexagonalAsRect, opened.notes)
                                                : ReadEsomWts(*in, opened.notes);
  } catch (const TOpenError&) {
    // Already names its file. Going through Named, which takes a TInterchangeError by value, would
    // cut it down to that base type.
    throw;
  } catch (const TInterchangeError& e) {
    throw Named(e, input.Name());
  }
  return opened;
}

TOpenedMap OpenMap(const std::string& fileName, const TMapOptions& options) {
  return OpenMap(TInputFile(fileName), options);
}

TOpenedTable OpenTable(TInputFile input, const TTableOptions& options) {
  std::unique_ptr<TRowSource> rows;
  std::optional<TSpool> beside;
  try {
    rows = SourceFor(input, options, beside);
  } catch (const TKindError&) {
    // Rethrown as it is, so a caller can still tell the wrong kind of input from a fault in its
    // rows.
    throw;
  } catch (const TInterchangeError& e) {
    throw Named(e, input.Name());
  }
  // Moved only here, since SourceFor and the handler above still need `input`.
  return TOpenedTable{std::move(input), std::move(rows), std::move(beside)};
}

TOpenedTable OpenTable(const std::string& fileName, const TTableOptions& options) {
  return OpenTable(TInputFile(fileName), options);
}

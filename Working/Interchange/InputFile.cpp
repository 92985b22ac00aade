#include "InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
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

bool Exists(const std::string& path) { return KindOf(path) == 'r'; }

// Copies `in` to a new temporary file and returns its path.
std::string Spool(const std::string& name, std::istream& in) {
  std::string pattern = (std::filesystem::temp_directory_path() / "Tessel.XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) CannotOpen(name, "cannot make a temporary file to hold the input");
  close(fd);
  std::ofstream to(pattern, std::ios::binary | std::ios::trunc);
  std::vector<char> piece(1 << 16);
  while (in && to) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    to.write(piece.data(), in.gcount());
  }
  to.flush();
  if (in.bad() || !to) {
    std::remove(pattern.c_str());
    CannotOpen(name, "cannot copy the input to a temporary file");
  }
  return pattern;
}

// `e` with the input's name where it names no file of its own.
TInterchangeError Named(TInterchangeError e, const std::string& name) {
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

std::unique_ptr<TRowSource> SourceFor(const TInputFile& input, const TTableOptions& options) {
  const std::string& path = input.Path();
  switch (input.Format()) {
    case TFormat::DataSet:
      return std::make_unique<TDataSetSource>(path, options.threads, options.dropOutputs);
    case TFormat::Csv:
      return std::make_unique<TCsvSource>(OpenFileInput(path), options.csv);
    case TFormat::SomPakData:
      return std::make_unique<TSomPakDataSource>(OpenFileInput(path), options.missing);
    case TFormat::EsomLrn: {
      const std::string classes = ClassFileFor(path);
      return std::make_unique<TEsomLrnSource>(OpenFileInput(path),
                                              Exists(classes) ? OpenFileInput(classes) : TOpenInput(), classes);
    }
    default:
      WrongKind(input, std::string("holds a map (") + FormatName(input.Format()) + "), not rows of data");
  }
}

}  // namespace

TInputFile::TInputFile(std::string name, std::optional<TFormat> format) : name_(std::move(name)), path_(name_) {
  const char kind = name_ == "-" ? 'o' : KindOf(name_);
  if (kind == 'd') CannotOpen(name_, "cannot open the file");
  if (kind != 'r') {
    std::ifstream from;
    std::istream* in = &std::cin;
    if (name_ != "-") {
      from.open(name_, std::ios::binary);
      if (!from) CannotOpen(name_, "cannot open the file");
      in = &from;
    }
    spool_ = Spool(name_, *in);
    path_ = spool_;
  }
  if (format) {
    format_ = *format;
    return;
  }
  try {
    format_ = SniffFormat(path_);
  } catch (const TInterchangeError& e) {
    if (!spool_.empty()) std::remove(spool_.c_str());
    CannotOpen(name_, e.message);
  }
}

TInputFile::~TInputFile() {
  if (!spool_.empty()) std::remove(spool_.c_str());
}

TInputFile::TInputFile(TInputFile&& other) noexcept
    : name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      spool_(std::exchange(other.spool_, std::string())),
      format_(other.format_) {}

TOpenedMap OpenMap(const TInputFile& input, const TMapOptions& options) {
  const TFormat format = input.Format();
  if (format != TFormat::Network && format != TFormat::SomPakCodes && format != TFormat::EsomWts)
    WrongKind(input, std::string("holds a table (") + FormatName(format) + "), not a map");
  TOpenedMap opened;
  try {
    if (format == TFormat::Network) {
      opened.map = LoadMapFile(input.Path());
      return opened;
    }
    const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(input.Path().c_str());
    if (!in) CannotOpen(input.Name(), "cannot open the file");
    opened.map = format == TFormat::SomPakCodes ? ReadSomPakCodebook(*in, options.hexagonalAsRect, opened.notes)
                                                : ReadEsomWts(*in, opened.notes);
  } catch (const TOpenError&) {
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
  try {
    rows = SourceFor(input, options);
  } catch (const TKindError&) {
    throw;
  } catch (const TInterchangeError& e) {
    throw Named(e, input.Name());
  }
  return TOpenedTable{std::move(input), std::move(rows)};
}

TOpenedTable OpenTable(const std::string& fileName, const TTableOptions& options) {
  return OpenTable(TInputFile(fileName), options);
}

#ifndef TESSEL_INTERCHANGE_INPUTFILE_H
#define TESSEL_INTERCHANGE_INPUTFILE_H

// Opening an input named on a command line, whatever its format: as a map
// (OpenMap) or as a table (OpenTable). The one owner of how a tool gets from
// a file name to a map or to rows, pipes included.
//
// The rule for pipes: a regular file is read where it is and told apart by
// its content (SniffFormat). Anything else — a pipe, a FIFO, a terminal,
// "-" for standard input — is copied once, as it comes, into a temporary
// file without a name (a TSpool), which goes with the TInputFile; the copy
// is then told apart and read exactly as a regular file would be. So the
// same bytes give the same map or rows, notes and messages whether they come
// from a file or a pipe, and a reader that needs two passes (a data set
// header needs the row count first) can make them. A folder cannot be
// opened.
//
// gzip data, told by its first bytes whatever the name, is decompressed into
// such a copy, from a file or a pipe alike, and read in the same way; so is
// the .cls beside a .lrn. Messages name the input as given, never the copy.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InputFormat.h"
#include "KohonenNetwork.h"
#include "RowSource.h"
#include "Spool.h"

// Thrown when the input cannot be read at all (missing, unreadable, a
// folder, a pipe that could not be copied, damaged gzip data). `message` is
// the reason.
struct TOpenError : TInterchangeError {};

// Thrown by OpenMap for a table and by OpenTable for a map. `message` is a
// predicate for the caller to give a subject ("the file ", "it "): "holds a
// table (csv), not a map" or "holds a map (network), not rows of data".
struct TKindError : TInterchangeError {
  TFormat format = TFormat::Csv;
};

// An input ready to be read as often as its readers need. Throws
// TOpenError; with no `format` given the content is sniffed, which also
// throws TOpenError when the file cannot be read.
class TInputFile {
 public:
  explicit TInputFile(std::string name, std::optional<TFormat> format = {});
  TInputFile(TInputFile&& other) noexcept = default;
  TInputFile& operator=(TInputFile&&) = delete;
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  const std::string& Name() const { return name_; }  // as given, for messages
  const std::string& Path() const { return path_; }  // where the bytes are
  TFormat Format() const { return format_; }

 private:
  std::string name_;
  std::string path_;
  std::optional<TSpool> spool_;  // the copy of a pipe or of gzip data
  TFormat format_ = TFormat::Csv;
};

// How to read a map.
struct TMapOptions {
  bool hexagonalAsRect = false;  // SOM_PAK: a hexagonal grid's units onto a rectangular one
};

// A map as read, with what its reader has to tell the user (SOM_PAK's
// ignored qualifiers, a hexagonal grid taken as rectangular).
struct TOpenedMap {
  std::unique_ptr<TKohonenNetwork> map;
  std::vector<std::string> notes;
};

// The map in a network file, a SOM_PAK codebook or an ESOM .wts. Throws
// TKindError for a table, TOpenError, and TInterchangeError with line and
// column for a fault inside; every fault thrown has `file` filled (the
// input's name unless a file beside it is meant).
TOpenedMap OpenMap(const TInputFile& input, const TMapOptions& options = {});
TOpenedMap OpenMap(const std::string& fileName, const TMapOptions& options = {});

// A table with the input it is read from, which lives as long as the rows.
struct TOpenedTable {
  TInputFile input;
  std::unique_ptr<TRowSource> rows;
  std::optional<TSpool> beside;  // a gzip .cls, decompressed
};

// The rows of a data set file, a CSV, SOM_PAK data or ESOM .lrn file (with
// the .cls beside it, ClassFileFor). Throws TKindError for a map, TOpenError,
// and TInterchangeError for a fault in the head of the file, each with
// `file` filled; later faults come from the rows' Next, `file` empty unless
// a file beside it is meant.
TOpenedTable OpenTable(TInputFile input, const TTableOptions& options);
TOpenedTable OpenTable(const std::string& fileName, const TTableOptions& options);

#endif

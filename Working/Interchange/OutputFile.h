#ifndef TESSEL_INTERCHANGE_OUTPUTFILE_H
#define TESSEL_INTERCHANGE_OUTPUTFILE_H

// An output named on a command line: a TReplacingFile (it appears complete
// or not at all, and a failure leaves the earlier file as it was and nothing
// beside it), written compressed with gzip when its name ends in ".gz"
// (GzipWriter.h), as SOM_PAK writes its .gz files. Every reader of this
// system takes the compressed file back, since inputs are told by their
// first bytes.

#include <memory>
#include <ostream>
#include <string>

#include "GzipWriter.h"
#include "ReplacingFile.h"

class TOutputFile {
 public:
  // Compressed when NamesGzip(name).
  explicit TOutputFile(const std::string& name);
  TOutputFile(const std::string& name, bool compress);
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // As TReplacingFile::Ok.
  bool Ok() const { return file_.Ok(); }
  // Where the (plain) text goes. Asserts "Ok()".
  std::ostream& Stream();
  // Compresses what is left, then TReplacingFile::Commit: false, with the
  // target untouched and nothing beside it, when the compressing or any
  // write failed. Asserts "Ok()"; once only.
  bool Commit();
  // Commit() in its two steps, as TReplacingFile::Prepare and Place: the
  // compressing and every write happen in Prepare().
  bool Prepare();
  bool Place();

 private:
  TReplacingFile file_;
  std::unique_ptr<TGzipBuffer> gzip_;  // set for a compressed output that could be made
  std::ostream stream_;  // over gzip_; a plain output uses the file's own
};

#endif

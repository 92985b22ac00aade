#include "OutputFile.h"

#include "Assertion.h"

TOutputFile::TOutputFile(const std::string& name) : TOutputFile(name, NamesGzip(name)) {}

TOutputFile::TOutputFile(const std::string& name, bool compress) : file_(name), stream_(nullptr) {
  if (!file_.Ok()) return;
  if (!compress) return;
  gzip_ = std::make_unique<TGzipBuffer>(*file_.Stream().rdbuf());
  stream_.rdbuf(gzip_.get());
}

std::ostream& TOutputFile::Stream() {
  TS_ASSERT(Ok());
  return gzip_ ? stream_ : file_.Stream();
}

bool TOutputFile::Commit() { return Prepare() && Place(); }

bool TOutputFile::Prepare() {
  TS_ASSERT(Ok());
  // A failed compression leaves the new file uncommitted, which the
  // TReplacingFile removes as it goes (for a target written as it is, what
  // reached it stays, as with a plain output).
  if (gzip_ && !(gzip_->Finish() && !stream_.bad())) return false;
  return file_.Prepare();
}

bool TOutputFile::Place() { return file_.Place(); }

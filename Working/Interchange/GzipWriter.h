#ifndef TESSEL_INTERCHANGE_GZIPWRITER_H
#define TESSEL_INTERCHANGE_GZIPWRITER_H

// gzip written, as SOM_PAK writes a .gz: one member, deflated at zlib's
// level 6 with a header that holds neither a name nor a time (mtime 0) and
// says Unix (OS 3), so the same text always gives the same bytes (for one
// version of zlib; another may deflate differently, and gunzip takes both).

#include <memory>
#include <streambuf>
#include <string>

// True when an output named `name` is written compressed: its name ends in
// ".gz" (in that case, as gzip names its files).
bool NamesGzip(const std::string& name);
// `name` less a final ".gz"; `name` itself when it has none.
std::string WithoutGzip(const std::string& name);

// A stream buffer that compresses what a stream puts and hands the gzip
// bytes to `to`, which must outlive it. Nothing is compressed before
// Finish(): a stream's flush does not flush the deflater either, since a
// flush in the middle would change the bytes.
//
// The first failure (zlib's, or `to` taking fewer bytes than it was given)
// ends all compressing: later output is dropped, the stream goes bad, and
// Finish() returns false, so a writer needs to look only at the end.
class TGzipBuffer : public std::streambuf {
 public:
  explicit TGzipBuffer(std::streambuf& to);
  ~TGzipBuffer() override;
  TGzipBuffer(const TGzipBuffer&) = delete;
  TGzipBuffer& operator=(const TGzipBuffer&) = delete;

  // Compresses what is left and writes gzip's trailer to `to` (not flushed
  // there). False when this or anything earlier failed. Once only.
  bool Finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  struct TDeflater;
  bool Deflate(const char* data, std::size_t size, bool finish);
  bool Empty();  // deflates what is gathered

  std::streambuf& to_;
  std::unique_ptr<TDeflater> deflater_;
  std::unique_ptr<char[]> in_;
  bool failed_ = false;
  bool finished_ = false;
};

#endif

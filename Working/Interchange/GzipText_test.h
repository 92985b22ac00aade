#ifndef TESSEL_INTERCHANGE_GZIPTEXT_TEST_H
#define TESSEL_INTERCHANGE_GZIPTEXT_TEST_H

// gzip data made in the tests themselves, so that a test shows the text it
// compresses. Link ZLIB::ZLIB.

#include <zlib.h>

#include <string>

// `text` as one gzip member, as gzip -n writes it; "" if zlib fails.
inline std::string GzipText(const std::string& text) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

#endif

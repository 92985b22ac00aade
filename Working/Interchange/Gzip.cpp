#include "Gzip.h"

#include <zlib.h>

#include <string>
#include <vector>

#include "RowSource.h"

namespace {

// "64 GiB" for whole GiB, else the byte count.
std::string SizeText(std::uint64_t bytes) {
  if (bytes != 0 && bytes % (std::uint64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  return std::to_string(bytes) + " bytes";
}

// The zlib stream, ended whatever leaves the function.
class TInflater {
 public:
  TInflater() {
    // 16 + MAX_WBITS: a gzip wrapper, nothing else; zlib checks its CRC and length.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) ThrowInterchange("cannot start decompressing");
  }
  ~TInflater() { inflateEnd(&stream_); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

}  // namespace

bool IsGzip(const unsigned char* head, std::size_t size) {
  return size >= 2 && head[0] == 0x1f && head[1] == 0x8b;
}

std::uint64_t Gunzip(const TByteSource& from, const TByteSink& to, std::uint64_t limit) {
  TInflater inflater;
  z_stream& z = inflater.Stream();
  std::vector<unsigned char> in(1 << 16), out(1 << 16);
  std::uint64_t written = 0;
  bool inMember = true;  // false between members: the end of input is the end then
  for (;;) {
    if (z.avail_in == 0) {
      const std::size_t got = from(in.data(), in.size());
      if (got == 0) {
        if (inMember) ThrowInterchange("not a complete gzip file");
        return written;
      }
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
    }
    if (!inMember) {
      if (inflateReset(&z) != Z_OK) ThrowInterchange("cannot start decompressing");
      inMember = true;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_NEED_DICT) ThrowInterchange("not gzip data: it asks for a preset dictionary");
    if (status == Z_DATA_ERROR) ThrowInterchange(z.msg != nullptr ? z.msg : "damaged gzip data");
    if (status == Z_MEM_ERROR) ThrowInterchange("not enough memory to decompress it");
    // Z_BUF_ERROR only says that no progress was possible: more input is due.
    const std::size_t produced = out.size() - z.avail_out;
    if (produced > limit - written) ThrowInterchange("it decompresses to more than " + SizeText(limit));
    written += produced;
    if (produced != 0) to(out.data(), produced);
    if (status == Z_STREAM_END) inMember = false;
  }
}

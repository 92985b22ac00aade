// Fuzz target for gzip inputs: the decompression every reader's input goes
// through when it starts with 1f 8b, from memory in pieces of every size,
// from a file through SpoolInput and from a pipe through StreamPipe (Tessel's
// streaming). Every way gives the same bytes or the same message, a pipe
// without gzip its bytes as they are; bytes that decompress, compressed
// again (by zlib and by the gzip writer), come back the same.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "Gzip.h"
#include "GzipWriter.h"
#include "InterchangeFuzz.h"
#include "Scratch.h"
#include "Spool.h"

namespace {

// Small, so that a few bytes cannot ask for a long run.
constexpr std::uint64_t kLimit = 1 << 20;

const TScratch& Scratch() {
  static const TScratch scratch("gzip-fuzz");
  return scratch;
}

// The decompressed bytes, or "!" and the message; the input handed out
// `piece` bytes at a time.
std::string Inflated(const std::string& data, std::size_t piece, std::uint64_t limit) {
  std::size_t at = 0;
  std::string out;
  try {
    Gunzip(
        [&](unsigned char* bytes, std::size_t size) {
          const std::size_t take = std::min({size, piece, data.size() - at});
          data.copy(reinterpret_cast<char*>(bytes), take, at);
          at += take;
          return take;
        },
        [&](const unsigned char* bytes, std::size_t size) { out.append(reinterpret_cast<const char*>(bytes), size); },
        limit);
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return "!" + e.message;
  }
  Require(out.size() <= limit, "more bytes than the limit");
  return "=" + out;
}

std::string Compressed(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size())) + 32;
  std::string out(size, '\0');
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) Fail("deflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) Fail("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `text` through the gzip writer.
std::string Written(const std::string& text) {
  std::stringbuf to;
  TGzipBuffer gzip(to);
  std::ostream out(&gzip);
  out << text;
  if (!gzip.Finish()) Fail("the gzip writer failed");
  return to.str();
}

// `data` through a pipe and StreamPipe, as Tessel reads it: "=" and what
// the reader got, or "!" and the pump's fault.
std::string Streamed(const std::string& data) {
  int ends[2];
  if (pipe(ends) != 0) Fail("pipe");
  std::thread writer([&] {
    for (std::size_t at = 0; at < data.size();) {
      const ssize_t put = write(ends[1], data.data() + at, data.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    close(ends[1]);
  });
  std::string result;
  try {
    const std::unique_ptr<TPipeStream> stream = StreamPipe("/proc/self/fd/" + std::to_string(ends[0]));
    if (!stream) Fail("a pipe is not streamed");
    const std::string text = TScratch::Read(stream->Path());
    const std::string fault = stream->Finish(true);
    result = fault.empty() ? "=" + text : "!" + fault;
  } catch (const TInterchangeError& e) {
    result = "!" + e.message;
  }
  writer.join();
  close(ends[0]);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  const std::string whole = Inflated(data, 1 << 16, kLimit);
  const std::size_t piece = size == 0 ? 1 : 1 + bytes[0] % 13;
  Require(Inflated(data, piece, kLimit) == whole, "pieces of another size give another result");
  if (whole[0] == '=') {
    const std::string text = whole.substr(1);
    Require(Inflated(Compressed(text), 1 << 16, kLimit) == whole, "compressed again, it comes back otherwise");
    Require(Inflated(Written(text), 1 << 16, kLimit) == whole, "written as gzip, it comes back otherwise");
  }

  // From a file, as the tools read it (the 64 GiB limit there: only inputs
  // within kLimit get this far, the rest are checked above).
  if (whole[0] == '!' && whole.find("more than") != std::string::npos) return 0;
  const std::string path = Scratch().File("input");
  Scratch().Write(path, data);
  std::string spooled;
  try {
    const std::optional<TSpool> copy = SpoolInput(path, TPipes::Leave);
    spooled = copy ? "=" + TScratch::Read(copy->Path()) : std::string("plain");
  } catch (const TInterchangeError& e) {
    spooled = "!" + e.message;
  }
  if (!IsGzip(bytes, size))
    Require(spooled == "plain", "a file that is not gzip is copied");
  else
    Require(spooled == whole, "the file gives another result than the bytes");
  Require(Streamed(data) == (IsGzip(bytes, size) ? whole : "=" + data), "a pipe gives another result than the bytes");
  return 0;
}

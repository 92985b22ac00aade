#include "GzipWriter.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr std::size_t kGather = 1 << 16;
constexpr std::size_t kOut = 1 << 16;

bool EndsWith(const std::string& text, const char* end) {
  const std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

bool NamesGzip(const std::string& name) { return EndsWith(name, ".gz"); }

std::string WithoutGzip(const std::string& name) {
  return NamesGzip(name) ? name.substr(0, name.size() - 3) : name;
}

// The zlib stream with its header, ended whatever ends the buffer.
struct TGzipBuffer::TDeflater {
  TDeflater() {
    // 15 + 16: the largest window, with a gzip wrapper rather than zlib's.
    ok = deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!ok) return;
    // Fixed, rather than zlib's default, which follows the platform it was
    // built for: the file is the same wherever it is written.
    header.os = 3;
    header.time = 0;
    ok = deflateSetHeader(&stream, &header) == Z_OK;
  }
  ~TDeflater() { deflateEnd(&stream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  z_stream stream{};
  gz_header header{};  // zlib reads it while writing the header: kept alive here
  bool ok = false;
  unsigned char out[kOut];
};

TGzipBuffer::TGzipBuffer(std::streambuf& to)
    : to_(to), deflater_(std::make_unique<TDeflater>()), in_(new char[kGather]) {
  failed_ = !deflater_->ok;
  setp(in_.get(), in_.get() + kGather);
}

TGzipBuffer::~TGzipBuffer() = default;

bool TGzipBuffer::Deflate(const char* data, std::size_t size, bool finish) {
  if (failed_) return false;
  z_stream& z = deflater_->stream;
  // zlib takes no more than a uInt at once.
  while (size > 0 || finish) {
    const std::size_t piece = size < (1u << 30) ? size : (1u << 30);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(piece);
    const bool last = finish && piece == size;
    int status;
    do {
      z.next_out = deflater_->out;
      z.avail_out = kOut;
      status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) return !(failed_ = true);
      const std::streamsize produced = static_cast<std::streamsize>(kOut - z.avail_out);
      if (produced > 0 && to_.sputn(reinterpret_cast<const char*>(deflater_->out), produced) != produced)
        return !(failed_ = true);
    } while (last ? status != Z_STREAM_END : z.avail_out == 0);
    data += piece;
    size -= piece;
    if (last) break;
  }
  return true;
}

bool TGzipBuffer::Empty() {
  const std::size_t gathered = static_cast<std::size_t>(pptr() - pbase());
  setp(in_.get(), in_.get() + kGather);
  return Deflate(in_.get(), gathered, false);
}

TGzipBuffer::int_type TGzipBuffer::overflow(int_type c) {
  if (failed_ || finished_ || !Empty()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize TGzipBuffer::xsputn(const char* s, std::streamsize n) {
  if (failed_ || finished_ || n <= 0) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  // Larger than the room left: what is gathered goes first, then this as it stands.
  if (!Empty() || !Deflate(s, size, false)) return 0;
  return n;
}

bool TGzipBuffer::Finish() {
  if (finished_) return false;
  finished_ = true;
  const std::size_t gathered = static_cast<std::size_t>(pptr() - pbase());
  setp(nullptr, nullptr);  // nothing more is taken
  return Deflate(in_.get(), gathered, true) && !failed_;
}

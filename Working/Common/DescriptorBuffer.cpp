/*
 * Gathers a stream's bytes in one block and passes them to a file descriptor. Attach() comes
 * first, since without the block output is refused. A full block, a large write or a flush goes
 * through Drain(), and WriteOut() makes every write and keeps the first errno, after which nothing
 * more is written.
 */
#include "DescriptorBuffer.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

void TDescriptorBuffer::Attach(int fd, bool flushOnSync) {
  fd_ = fd;
  flushOnSync_ = flushOnSync;
  buffer_.reset(new char[kSize]);
  setp(buffer_.get(), buffer_.get() + kSize);
}

// write() may take only part of the bytes, so the loop goes on from where it stopped; EINTR leaves
// error_ at 0 and is tried again.
bool TDescriptorBuffer::WriteOut(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR) error_ = errno;
    } else if (written == 0) {
      error_ = EIO;  // a descriptor that takes nothing would take nothing forever
    } else {
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  return error_ == 0;
}

bool TDescriptorBuffer::Drain() {
  if (!buffer_) return error_ == 0;
  const std::size_t gathered = static_cast<std::size_t>(pptr() - pbase());
  // Emptied before the write, so bytes that fail are dropped and not sent again.
  setp(buffer_.get(), buffer_.get() + kSize);
  return WriteOut(buffer_.get(), gathered);
}

TDescriptorBuffer::int_type TDescriptorBuffer::overflow(int_type c) {
  if (!buffer_ || !Drain()) return traits_type::eof();
  // Without a character this was only a request for room, and not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize TDescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  if (!buffer_ || error_ != 0) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(n));
    return n;
  }
  // Past the room left: what is gathered goes first, then the new bytes,
  // straight from the caller when they would fill the buffer anyway.
  if (!Drain()) return 0;
  if (size >= kSize) return WriteOut(s, size) ? n : 0;
  std::memcpy(pptr(), s, size);
  pbump(static_cast<int>(n));
  return n;
}

int TDescriptorBuffer::sync() {
  if (error_ != 0) return -1;
  return !flushOnSync_ || Drain() ? 0 : -1;
}

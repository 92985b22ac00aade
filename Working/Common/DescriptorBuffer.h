#ifndef TESSEL_COMMON_DESCRIPTORBUFFER_H
#define TESSEL_COMMON_DESCRIPTORBUFFER_H

#include <cstddef>
#include <memory>
#include <streambuf>

// A stream buffer that writes to an open file descriptor, in large writes:
// what a stream puts is gathered, and a write larger than the buffer goes
// to the descriptor as it stands. It neither opens nor closes the
// descriptor, which must outlive it, and writes nothing before Attach().
//
// The first write that fails (a full disk, a file size limit, a closed
// pipe) is kept in Error() and ends all writing: the stream's later output
// is dropped and the stream goes bad, so a writer needs to look only once,
// at the end, through Drain().
//
// A stream's flush writes what is gathered when `flushOnSync`, as a stream
// to a terminal or a pipe must; otherwise the bytes wait until the buffer
// fills or Drain(), since nobody reads the file before it is complete.
class TDescriptorBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kSize = 1 << 18;

  TDescriptorBuffer() = default;
  TDescriptorBuffer(const TDescriptorBuffer&) = delete;
  TDescriptorBuffer& operator=(const TDescriptorBuffer&) = delete;

  // From here on the bytes go to `fd`. Once only.
  void Attach(int fd, bool flushOnSync);
  // Writes what is gathered. False once any write failed.
  bool Drain();
  // The errno of the first failed write, 0 while none failed.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WriteOut(const char* data, std::size_t size);

  int fd_ = -1;
  bool flushOnSync_ = false;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
};

#endif

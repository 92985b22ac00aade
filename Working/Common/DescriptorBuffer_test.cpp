#include "DescriptorBuffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// A file of its own that is gone once the test ends, open for reading and
// writing.
class DescriptorBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::TempDir() + "descriptor-XXXXXX";
    fd_ = mkstemp(name.data());
    ASSERT_GE(fd_, 0);
    unlink(name.c_str());
  }
  void TearDown() override { close(fd_); }

  std::string Written() const {
    std::string text(static_cast<std::size_t>(Size()), '\0');
    const ssize_t n = pread(fd_, text.data(), text.size(), 0);
    return n < 0 ? std::string() : text.substr(0, static_cast<std::size_t>(n));
  }
  off_t Size() const {
    struct stat info;
    return fstat(fd_, &info) == 0 ? info.st_size : -1;
  }

  int fd_ = -1;
};

// Small puts, single characters and writes of more than the buffer holds,
// in an order that crosses the buffer's end every way, come out as put.
TEST_F(DescriptorBufferTest, WritesEveryByteInOrder) {
  TDescriptorBuffer buffer;
  buffer.Attach(fd_, false);
  std::ostream out(&buffer);
  std::string expected;
  const std::string large(TDescriptorBuffer::kSize + 123, 'L');
  const std::string medium(TDescriptorBuffer::kSize / 3, 'm');
  for (int round = 0; round < 4; ++round) {
    out << "row " << round << '\n';
    expected += "row " + std::to_string(round) + "\n";
    out.write(medium.data(), static_cast<std::streamsize>(medium.size()));
    expected += medium;
    if (round % 2 == 1) {
      out.write(large.data(), static_cast<std::streamsize>(large.size()));
      expected += large;
    }
    out.put('.');
    expected += '.';
  }
  EXPECT_TRUE(out.good());
  EXPECT_TRUE(buffer.Drain());
  EXPECT_EQ(0, buffer.Error());
  EXPECT_TRUE(Written() == expected) << Written().size() << " bytes for " << expected.size();
}

// A flush writes for a terminal or a pipe; for a file that nobody reads yet,
// the bytes wait for the buffer to fill or for Drain().
TEST_F(DescriptorBufferTest, AFlushWritesOnlyWhenAsked) {
  for (const bool flushOnSync : {false, true}) {
    SCOPED_TRACE(flushOnSync ? "flush on sync" : "no flush on sync");
    ASSERT_EQ(0, ftruncate(fd_, 0));
    ASSERT_EQ(0, lseek(fd_, 0, SEEK_SET));
    TDescriptorBuffer buffer;
    buffer.Attach(fd_, flushOnSync);
    std::ostream out(&buffer);
    out << "a line\n" << std::flush;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(flushOnSync ? 7 : 0, Size());
    EXPECT_TRUE(buffer.Drain());
    EXPECT_EQ("a line\n", Written());
  }
}

// /dev/full takes no byte: the first failed write is kept, what follows is
// dropped, and the stream goes bad once it hands bytes over.
TEST(DescriptorBufferErrorTest, TheFirstFailedWriteIsKeptAndEndsWriting) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "this system has no /dev/full";
  TDescriptorBuffer buffer;
  buffer.Attach(full, false);
  std::ostream out(&buffer);
  out << "fits in the buffer";
  EXPECT_TRUE(out.good());  // nothing was written yet
  EXPECT_FALSE(buffer.Drain());
  EXPECT_EQ(ENOSPC, buffer.Error());
  const std::string large(TDescriptorBuffer::kSize * 2, 'x');
  out.write(large.data(), static_cast<std::streamsize>(large.size()));
  EXPECT_TRUE(out.bad());
  EXPECT_FALSE(buffer.Drain());
  EXPECT_EQ(ENOSPC, buffer.Error());
  close(full);
}

}  // namespace

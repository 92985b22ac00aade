#include "OutputFile.h"

#include <gtest/gtest.h>

#include "TestFolder.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "GzipText_test.h"
#include "Spool.h"
#include "TestFiles.h"

namespace {

class OutputFileTest : public TScratchFolderTest {
 protected:
  // The file's text, decompressed where it is gzip, as every reader takes it.
  static std::string Decompressed(const std::string& path) {
    std::optional<TSpool> copy = SpoolInput(path, TPipes::Spool);
    return ReadFileText(copy ? copy->Path() : path);
  }
  static bool Write(const std::string& path, const std::string& text) {
    TOutputFile file(path);
    if (!file.Ok()) return false;
    file.Stream() << text;
    return file.Commit();
  }

};

// A .gz name gets gzip, which reads back as the text; any other name the
// text itself; the same text written twice gives the same bytes.
TEST_F(OutputFileTest, AGzNameIsWrittenCompressedAndAlwaysAlike) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + " 0.5 [a]\n";
  ASSERT_TRUE(Write(folder_ + "plain.dat", text));
  ASSERT_TRUE(Write(folder_ + "packed.dat.gz", text));
  EXPECT_EQ(text, ReadFileText(folder_ + "plain.dat"));
  const std::string packed = ReadFileText(folder_ + "packed.dat.gz");
  EXPECT_EQ("\x1f\x8b", packed.substr(0, 2));
  EXPECT_EQ(text, Decompressed(folder_ + "packed.dat.gz"));
  ASSERT_TRUE(Write(folder_ + "again.gz", text));
  EXPECT_EQ(packed, ReadFileText(folder_ + "again.gz"));
  // Asked for by the caller whatever the name.
  {
    TOutputFile file(folder_ + "forced", true);
    ASSERT_TRUE(file.Ok());
    file.Stream() << text;
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(packed, ReadFileText(folder_ + "forced"));
  EXPECT_EQ((std::set<std::string>{"plain.dat", "packed.dat.gz", "again.gz", "forced"}), Entries());
}

// A write that fails (a full device, a file size limit hit by the
// compressed bytes) is reported by Commit and leaves the earlier file and
// nothing beside it.
TEST_F(OutputFileTest, AFailedCompressedWriteLeavesTheEarlierFile) {
  if (access("/dev/full", W_OK) == 0) {
    TOutputFile full("/dev/full", true);
    ASSERT_TRUE(full.Ok());
    full.Stream() << "no room";
    EXPECT_FALSE(full.Commit());
  }
  const std::string target = folder_ + "map.wts.gz";
  ASSERT_TRUE(Write(target, "old"));
  const std::string old = ReadFileText(target);
  // Random digits hardly compress: well over the limit once compressed.
  std::string noise;
  std::uint32_t state = 1;
  for (int i = 0; i < 400000; ++i) noise += static_cast<char>('0' + ((state = state * 22695477u + 1u) >> 16) % 10);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    _exit(Write(target, noise) ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(old, ReadFileText(target));
  EXPECT_EQ(std::set<std::string>{"map.wts.gz"}, Entries());
}

}  // namespace

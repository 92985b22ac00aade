#include "TemporaryFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "ReplacingFile.h"

namespace {

std::string TestPath(const std::string& name) {
  return testing::TempDir() + "temporary-" + std::to_string(getpid()) + "-" + name;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

void Touch(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

TEST(TemporaryFilesTest, SlotsAreTakenAndGivenBack) {
  std::vector<int> slots;
  for (int i = 0; i < kTemporaryFileSlots; ++i) {
    slots.push_back(ListTemporaryFile(("/nowhere/" + std::to_string(i)).c_str()));
    EXPECT_GE(slots.back(), 0);
  }
  EXPECT_EQ(-1, ListTemporaryFile("/nowhere/one too many"));
  UnlistTemporaryFile(slots[3]);
  EXPECT_EQ(slots[3], ListTemporaryFile("/nowhere/again"));
  for (const int slot : slots) UnlistTemporaryFile(slot);
  UnlistTemporaryFile(-1);  // a path that did not fit: nothing to do
  EXPECT_EQ(-1, ListTemporaryFile(std::string(kMaxTemporaryPath, 'p').c_str()));
}

// Each signal removes the listed file, not the unlisted one, and still ends
// the process as that signal does.
TEST(TemporaryFilesDeathTest, ASignalRemovesTheListedFilesAndEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(signal);
    const std::string listed = TestPath("listed"), kept = TestPath("kept");
    Touch(listed);
    Touch(kept);
    EXPECT_EXIT(
        {
          std::signal(signal, SIG_DFL);  // as a user's shell leaves it
          RemoveTemporaryFilesOnSignals();
          ListTemporaryFile(listed.c_str());
          raise(signal);
          std::_Exit(0);
        },
        testing::KilledBySignal(signal), "");
    EXPECT_FALSE(Exists(listed));
    EXPECT_TRUE(Exists(kept));
    std::remove(listed.c_str());
    std::remove(kept.c_str());
  }
}

// A signal the process was started with ignored (nohup) stays ignored; a
// size limit raises no signal once the handlers are in place.
TEST(TemporaryFilesDeathTest, AnIgnoredSignalStaysIgnoredAndSizeLimitsRaiseNone) {
  const std::string listed = TestPath("listed");
  Touch(listed);
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        signal(SIGXFSZ, SIG_DFL);
        RemoveTemporaryFilesOnSignals();
        ListTemporaryFile(listed.c_str());
        raise(SIGHUP);
        raise(SIGPIPE);
        raise(SIGXFSZ);
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "");
  EXPECT_TRUE(Exists(listed));
  std::remove(listed.c_str());
}

// A write ended by a signal halfway leaves the earlier file and nothing else.
TEST(TemporaryFilesDeathTest, ASignalDuringAReplacingWriteLeavesTheEarlierFile) {
  std::string folder = testing::TempDir() + "signalled-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder.data()));
  const std::string target = folder + "/map.dat";
  if (std::FILE* f = std::fopen(target.c_str(), "w")) {
    std::fputs("old", f);
    std::fclose(f);
  }
  EXPECT_EXIT(
      {
        RemoveTemporaryFilesOnSignals();
        TReplacingFile file(target);
        file.Stream() << std::string(1 << 20, 'n');
        raise(SIGTERM);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(0, unlink(target.c_str()));
  EXPECT_EQ(0, rmdir(folder.c_str())) << "something was left beside the target";
}

// Writing into a pipe whose reader has gone (a FIFO target read by `head`)
// ends the process by SIGPIPE, and the new file of the other target being
// written goes with it.
TEST(TemporaryFilesDeathTest, AWriteIntoAClosedPipeLeavesNoNewFileBehind) {
  std::string folder = testing::TempDir() + "piped-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder.data()));
  const std::string labels = folder + "/out.cls";
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        RemoveTemporaryFilesOnSignals();
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(1);
        close(ends[0]);
        TReplacingFile beside(labels);
        beside.Stream() << "labels";
        TReplacingFile piped("/dev/fd/" + std::to_string(ends[1]));
        piped.Stream() << std::string(1 << 16, 'r');
        piped.Commit();
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGPIPE), "");
  EXPECT_EQ(0, rmdir(folder.c_str())) << "something was left in the folder";
}

}  // namespace

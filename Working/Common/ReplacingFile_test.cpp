/*
 * Runs TReplacingFile against real files in a scratch folder and checks both the target's content
 * and what else is left in the folder. The usual path is to construct it on a target, write to
 * Path(), call Commit() and let it go out of scope; the tests vary the target and leave steps out.
 * Inner blocks make the destructor run before the folder is listed, so its cleanup is part of what
 * is checked.
 */
#include "ReplacingFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// A scratch folder per test, removed with everything in it afterwards.
class ReplacingFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the folder's real name is known only after the call.
    // The slash added to folder_ lets tests append a bare file name.
    std::string name = testing::TempDir() + "replacing-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(name.data()));
    folder_ = name + "/";
  }
  void TearDown() override {
    // rmdir takes only an empty folder, so the entries go first. unlink removes a link itself, not
    // the file it names, and also removes a pipe.
    for (const std::string& entry : Entries()) unlink((folder_ + entry).c_str());
    rmdir(folder_.c_str());
  }

  // Names that start with a dot are included, so a temporary file left behind shows up in the
  // comparison. The set makes the order of readdir irrelevant.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(dir);
    }
    return names;
  }
  static void Write(const std::string& path, const std::string& text) {
    // The unnamed stream is closed at the end of the statement, so the text has left its buffer
    // before a following Commit() or Read().
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static mode_t Mode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  std::string folder_;
};

TEST_F(ReplacingFileTest, CommitPutsTheNewTextInPlaceAndLeavesNothingElse) {
  const std::string target = folder_ + "map.dat";
  Write(target, "old");
  {
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    EXPECT_NE(target, file.Path());
    Write(file.Path(), "new");
    EXPECT_EQ("old", Read(target));  // nobody sees the new text before the commit
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ("new", Read(target));
  EXPECT_EQ(std::set<std::string>{"map.dat"}, Entries());
}

TEST_F(ReplacingFileTest, WithoutCommitTheEarlierFileStaysAndTheNewOneGoes) {
  const std::string target = folder_ + "map.dat";
  Write(target, "old");
  {
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    Write(file.Path(), "half a fi");
  }
  EXPECT_EQ("old", Read(target));
  EXPECT_EQ(std::set<std::string>{"map.dat"}, Entries());

  {  // no earlier file: none is left behind either
    TReplacingFile file(folder_ + "new.dat");
    ASSERT_TRUE(file.Ok());
  }
  EXPECT_EQ(std::set<std::string>{"map.dat"}, Entries());
}

// The folder part is missing in one case and a regular file in the other; mkstemp fails for both,
// which leaves Path() empty.
TEST_F(ReplacingFileTest, NoFileInAMissingFolderOrUnderAFile) {
  Write(folder_ + "plain", "x");
  for (const std::string& target : {folder_ + "missing/map.dat", folder_ + "plain/map.dat"}) {
    SCOPED_TRACE(target);
    TReplacingFile file(target);
    EXPECT_FALSE(file.Ok());
    EXPECT_EQ("", file.Path());
  }
  EXPECT_EQ(std::set<std::string>{"plain"}, Entries());
}

TEST_F(ReplacingFileTest, WhatIsNotARegularFileIsWrittenDirectly) {
  // The pipe is found by its file type, /dev/null already by its path. Nothing here opens the
  // pipe, since opening one for writing alone would wait for a reader; Commit() returns for a
  // direct target without opening it.
  ASSERT_EQ(0, mkfifo((folder_ + "pipe").c_str(), 0600));
  for (const std::string& target : {std::string("/dev/null"), folder_ + "pipe"}) {
    SCOPED_TRACE(target);
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    EXPECT_EQ(target, file.Path());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(std::set<std::string>{"pipe"}, Entries());
}

// Standard output redirected to a file, appending: replacing the file would
// drop what was appended before.
TEST_F(ReplacingFileTest, AStreamNamedUnderDevIsWrittenDirectlyEvenWhenItIsAFile) {
  const std::string log = folder_ + "log";
  Write(log, "earlier lines\n");
  const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  const std::string stream = "/proc/self/fd/" + std::to_string(fd);
  for (const std::string& target : {stream, "/dev/fd/" + std::to_string(fd)}) {
    SCOPED_TRACE(target);
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    EXPECT_EQ(target, file.Path());
    EXPECT_TRUE(file.Commit());
  }
  // The descriptor still refers to the file it was opened on. Had a rename replaced log, this line
  // would go to the old, now nameless file and Read(log) would miss it.
  ASSERT_EQ(5, write(fd, "more\n", 5));
  close(fd);
  EXPECT_EQ("earlier lines\nmore\n", Read(log));
  EXPECT_EQ(std::set<std::string>{"log"}, Entries());
}

TEST_F(ReplacingFileTest, ALinkKeepsPointingAtTheReplacedFile) {
  Write(folder_ + "real.dat", "old");
  // The link's text is relative to its own folder. The constructor resolves it, so the temporary
  // file is made beside real.dat and renamed over that, not over link.dat.
  ASSERT_EQ(0, symlink("real.dat", (folder_ + "link.dat").c_str()));
  {
    TReplacingFile file(folder_ + "link.dat");
    ASSERT_TRUE(file.Ok());
    Write(file.Path(), "new");
    EXPECT_TRUE(file.Commit());
  }
  struct stat info;
  // lstat looks at the link itself, where stat would follow it and report a regular file.
  ASSERT_EQ(0, lstat((folder_ + "link.dat").c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ("new", Read(folder_ + "real.dat"));
  EXPECT_EQ((std::set<std::string>{"link.dat", "real.dat"}), Entries());
}

TEST_F(ReplacingFileTest, PermissionsAreThoseOfTheEarlierFileOrOfAPlainNewOne) {
  const std::string kept = folder_ + "kept.dat";
  Write(kept, "old");
  ASSERT_EQ(0, chmod(kept.c_str(), 0640));
  // The umask belongs to the whole process, so it is fixed here for a known result and put back at
  // the end. A new file gets 0666 & ~022 = 0644, which differs from the 0640 that the earlier file
  // must keep.
  const mode_t mask = umask(022);
  {
    TReplacingFile file(kept);
    ASSERT_TRUE(file.Ok());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(0640u, Mode(kept));

  const std::string fresh = folder_ + "fresh.dat";
  {
    TReplacingFile file(fresh);
    ASSERT_TRUE(file.Ok());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(0644u, Mode(fresh));
  umask(mask);
}

// The constructor fails quietly and leaves Path() empty; only Commit() asserts. The parentheses
// are escaped because the expected text is a regular expression.
TEST(ReplacingFileDeathTest, CommitWithoutAFileIsAnAssertion) {
  TReplacingFile file("/nonexistent-folder/map.dat");
  EXPECT_EXIT(file.Commit(), testing::ExitedWithCode(3), "Assertion failed: Ok\\(\\), file ");
}

}  // namespace

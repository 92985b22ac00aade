#include "ReplacingFile.h"

#include <gtest/gtest.h>

#include "TestFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "DescriptorBuffer.h"

namespace {

// A scratch folder per test, removed with everything in it afterwards.
class ReplacingFileTest : public TScratchFolderTest {
 protected:
  static void Write(const std::string& path, const std::string& text) {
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

};

TEST_F(ReplacingFileTest, CommitPutsTheNewTextInPlaceAndLeavesNothingElse) {
  const std::string target = folder_ + "map.dat";
  Write(target, "old");
  {
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    file.Stream() << "new";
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
    file.Stream() << std::string(3 * TDescriptorBuffer::kSize, 'h');  // partly on disk
  }
  EXPECT_EQ("old", Read(target));
  EXPECT_EQ(std::set<std::string>{"map.dat"}, Entries());

  {  // no earlier file: none is left behind either
    TReplacingFile file(folder_ + "new.dat");
    ASSERT_TRUE(file.Ok());
  }
  EXPECT_EQ(std::set<std::string>{"map.dat"}, Entries());
}

TEST_F(ReplacingFileTest, NoFileInAMissingFolderOrUnderAFileOrThroughALoop) {
  Write(folder_ + "plain", "x");
  ASSERT_EQ(0, symlink("loop", (folder_ + "loop").c_str()));
  for (const std::string& target : {folder_ + "missing/map.dat", folder_ + "plain/map.dat",
                                    folder_ + "loop", std::string()}) {
    SCOPED_TRACE(target);
    TReplacingFile file(target);
    EXPECT_FALSE(file.Ok());
  }
  EXPECT_EQ((std::set<std::string>{"loop", "plain"}), Entries());
}

// A target that is not a regular file is opened as it is and never
// truncated; a pipe's reader gets the bytes.
TEST_F(ReplacingFileTest, WhatIsNotARegularFileIsWrittenAsItIs) {
  const std::string pipe = folder_ + "pipe";
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& target : {std::string("/dev/null"), pipe}) {
    SCOPED_TRACE(target);
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    file.Stream() << "through " << target;
    EXPECT_TRUE(file.Commit());
  }
  char bytes[256];
  const ssize_t n = read(reader, bytes, sizeof bytes);
  EXPECT_EQ("through " + pipe, std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0));
  close(reader);
  EXPECT_EQ(std::set<std::string>{"pipe"}, Entries());
}

// Standard output redirected to a file: the names of the process's own
// descriptors write through them, appending where the descriptor appends
// and at its offset where it does not, and truncate nothing.
TEST_F(ReplacingFileTest, ADescriptorsNameWritesThroughThatDescriptor) {
  const std::string log = folder_ + "log";
  Write(log, "earlier lines\n");
  const int appending = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  const std::string number = std::to_string(appending);
  for (const std::string& target : {"/proc/self/fd/" + number, "/dev/fd/" + number,
                                    "/proc/" + std::to_string(getpid()) + "/fd/" + number}) {
    SCOPED_TRACE(target);
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    file.Stream() << "a line\n";
    EXPECT_TRUE(file.Commit());
  }
  ASSERT_EQ(5, write(appending, "more\n", 5));
  close(appending);
  EXPECT_EQ("earlier lines\na line\na line\na line\nmore\n", Read(log));

  const int atOffset = open(log.c_str(), O_WRONLY);
  ASSERT_GE(atOffset, 0);
  ASSERT_EQ(8, lseek(atOffset, 8, SEEK_SET));
  {
    TReplacingFile file("/dev/fd/" + std::to_string(atOffset));
    ASSERT_TRUE(file.Ok());
    file.Stream() << "LINES";
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(13, lseek(atOffset, 0, SEEK_CUR));  // the descriptor moved on
  close(atOffset);
  EXPECT_EQ("earlier LINES\na line\na line\na line\nmore\n", Read(log));
  EXPECT_EQ(std::set<std::string>{"log"}, Entries());

  TReplacingFile closed("/dev/fd/987654");
  EXPECT_FALSE(closed.Ok());
}

// A link under /proc that is not one of the process's own descriptors (its
// folder, its root) is followed like any link: the regular file behind it
// is replaced, not overwritten in place with the old tail left.
TEST_F(ReplacingFileTest, ALinkUnderProcIsFollowedAndItsFileReplaced) {
  ASSERT_EQ(0, symlink("real.csv", (folder_ + "link.csv").c_str()));
  char before[4096];
  ASSERT_NE(nullptr, getcwd(before, sizeof before));
  ASSERT_EQ(0, chdir(folder_.c_str()));
  for (const std::string& target :
       {std::string("/proc/self/cwd/link.csv"), "/proc/self/root" + folder_ + "link.csv",
        "/proc/" + std::to_string(getpid()) + "/cwd/link.csv"}) {
    SCOPED_TRACE(target);
    Write(folder_ + "real.csv", "a much longer earlier text\n");
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    file.Stream() << "short\n";
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ("short\n", Read(folder_ + "real.csv"));
    struct stat info;
    ASSERT_EQ(0, lstat((folder_ + "link.csv").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }
  ASSERT_EQ(0, chdir(before));
  EXPECT_EQ((std::set<std::string>{"link.csv", "real.csv"}), Entries());
}

// Two files are both made whole before either goes in place: Prepare()
// leaves the target as it was, and a Place() that cannot rename (the target
// became a folder meanwhile) reports it and leaves nothing beside it.
TEST_F(ReplacingFileTest, PrepareWritesAndPlacePutsTheFileInPlace) {
  Write(folder_ + "rows", "old rows");
  Write(folder_ + "labels", "old labels");
  TReplacingFile rows(folder_ + "rows"), labels(folder_ + "labels");
  ASSERT_TRUE(rows.Ok() && labels.Ok());
  rows.Stream() << "new rows";
  labels.Stream() << "new labels";
  ASSERT_TRUE(rows.Prepare());
  ASSERT_TRUE(labels.Prepare());
  EXPECT_EQ("old rows", Read(folder_ + "rows"));
  EXPECT_EQ("old labels", Read(folder_ + "labels"));
  EXPECT_EQ(4u, Entries().size());  // the two new files, whole, beside them
  EXPECT_TRUE(rows.Place());
  EXPECT_EQ("new rows", Read(folder_ + "rows"));
  ASSERT_EQ(0, unlink((folder_ + "labels").c_str()));
  ASSERT_EQ(0, mkdir((folder_ + "labels").c_str(), 0700));
  Write(folder_ + "labels/inside", "");
  EXPECT_FALSE(labels.Place());
  EXPECT_EQ((std::set<std::string>{"labels", "rows"}), Entries());
  unlink((folder_ + "labels/inside").c_str());
  rmdir((folder_ + "labels").c_str());
}

// A regular file is replaced wherever it lies, /dev/shm included: a write
// that fails halfway leaves it whole.
TEST_F(ReplacingFileTest, ARegularFileUnderDevIsReplacedToo) {
  struct stat shm;
  if (stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/shm here";
  const std::string target = "/dev/shm/tessel-replacing-" + std::to_string(getpid());
  Write(target, "old");
  {
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    file.Stream() << "half a fi";
  }
  EXPECT_EQ("old", Read(target));
  struct stat before, after;
  ASSERT_EQ(0, stat(target.c_str(), &before));
  {
    TReplacingFile file(target);
    ASSERT_TRUE(file.Ok());
    file.Stream() << "new";
    EXPECT_TRUE(file.Commit());
  }
  ASSERT_EQ(0, stat(target.c_str(), &after));
  EXPECT_EQ("new", Read(target));
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file, not the old one rewritten
  unlink(target.c_str());
}

// A link is written through, as the shell's > writes through it: the file it
// names is replaced, or created when it dangles, and the link stays.
TEST_F(ReplacingFileTest, ALinkIsWrittenThroughDanglingOrNot) {
  ASSERT_EQ(0, mkdir((folder_ + "sub").c_str(), 0700));
  Write(folder_ + "real.dat", "old");
  ASSERT_EQ(0, symlink("real.dat", (folder_ + "link.dat").c_str()));
  ASSERT_EQ(0, symlink("created.dat", (folder_ + "sub/dangling").c_str()));
  ASSERT_EQ(0, symlink("sub/dangling", (folder_ + "chain").c_str()));
  for (const char* name : {"link.dat", "chain"}) {
    SCOPED_TRACE(name);
    TReplacingFile file(folder_ + name);
    ASSERT_TRUE(file.Ok());
    file.Stream() << "new through " << name;
    EXPECT_TRUE(file.Commit());
  }
  for (const char* link : {"link.dat", "chain", "sub/dangling"}) {
    struct stat info;
    ASSERT_EQ(0, lstat((folder_ + link).c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_EQ("new through link.dat", Read(folder_ + "real.dat"));
  EXPECT_EQ("new through chain", Read(folder_ + "sub/created.dat"));
  EXPECT_EQ((std::set<std::string>{"chain", "link.dat", "real.dat", "sub"}), Entries());
  unlink((folder_ + "sub/dangling").c_str());
  unlink((folder_ + "sub/created.dat").c_str());
  rmdir((folder_ + "sub").c_str());
}

// In a sticky, world-writable folder, as /tmp is, a link planted by another
// user is refused and the file it names untouched; one of ours, or of the
// folder's owner, is followed.
TEST_F(ReplacingFileTest, ALinkInASharedFolderIsFollowedOnlyWhenOursOrTheFolderOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  const uid_t other = 65534;
  ASSERT_EQ(0, chmod(folder_.c_str(), 01777));
  Write(folder_ + "victim", "old");
  ASSERT_EQ(0, symlink("victim", (folder_ + "planted").c_str()));
  ASSERT_EQ(0, lchown((folder_ + "planted").c_str(), other, other));
  ASSERT_EQ(0, symlink("victim", (folder_ + "ours").c_str()));
  {
    TReplacingFile file(folder_ + "planted");
    EXPECT_FALSE(file.Ok());
  }
  EXPECT_EQ("old", Read(folder_ + "victim"));
  {
    TReplacingFile file(folder_ + "ours");
    ASSERT_TRUE(file.Ok());
    file.Stream() << "ours";
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ("ours", Read(folder_ + "victim"));
  ASSERT_EQ(0, chown(folder_.c_str(), other, other));
  {
    TReplacingFile file(folder_ + "planted");
    ASSERT_TRUE(file.Ok());
    file.Stream() << "the folder owner's";
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ("the folder owner's", Read(folder_ + "victim"));
  ASSERT_EQ(0, chmod(folder_.c_str(), 0700));
  {
    TReplacingFile file(folder_ + "planted");  // not shared: followed as any link
    ASSERT_TRUE(file.Ok());
  }
  EXPECT_EQ((std::set<std::string>{"ours", "planted", "victim"}), Entries());
}

// Any name the folder takes can be replaced: the new file's name is cut
// short where ".NAME.tmp-XXXXXX" would be too long.
TEST_F(ReplacingFileTest, ANameAsLongAsTheFolderTakesIsReplaced) {
  const long longest = pathconf(folder_.c_str(), _PC_NAME_MAX);
  for (const std::size_t length : {std::size_t{243}, std::size_t{244}, std::size_t{250},
                                   static_cast<std::size_t>(longest > 0 ? longest : 255)}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    Write(folder_ + name, "old");
    ASSERT_EQ("old", Read(folder_ + name)) << "the folder does not take the name";
    {
      TReplacingFile file(folder_ + name);
      ASSERT_TRUE(file.Ok());
      file.Stream() << "new";
      EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ("new", Read(folder_ + name));
    EXPECT_EQ(std::set<std::string>{name}, Entries());
    unlink((folder_ + name).c_str());
  }
}

TEST_F(ReplacingFileTest, PermissionsAreThoseOfTheEarlierFileOrOfAPlainNewOne) {
  const std::string kept = folder_ + "kept.dat";
  Write(kept, "old");
  ASSERT_EQ(0, chmod(kept.c_str(), 0640));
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

  // A setuid, setgid or sticky bit is not given to the new text.
  const std::string program = folder_ + "program";
  Write(program, "old");
  ASSERT_EQ(0, chmod(program.c_str(), 07755));
  {
    TReplacingFile file(program);
    ASSERT_TRUE(file.Ok());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(0755u, Mode(program));
}

// A read-only file in a folder its owner may write is replaced, as mv would
// replace it, and stays read-only. Root writes anything, so the writer is a
// child that is nobody (65534) for the test.
TEST_F(ReplacingFileTest, AReadOnlyFileIsReplacedByItsOwner) {
  const uid_t nobody = 65534;
  const bool root = geteuid() == 0;
  const std::string target = folder_ + "readonly.dat";
  Write(target, "old");
  ASSERT_EQ(0, chmod(target.c_str(), 0444));
  if (root) {
    ASSERT_EQ(0, chown(folder_.c_str(), nobody, nobody));
    ASSERT_EQ(0, chown(target.c_str(), nobody, nobody));
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (root && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
    if (geteuid() == 0) _exit(3);
    TReplacingFile file(target);
    if (!file.Ok()) _exit(4);
    file.Stream() << "new";
    _exit(file.Commit() ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3)
    GTEST_SKIP() << "no user but root can be had here to write the file";
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("new", Read(target));
  EXPECT_EQ(0444u, Mode(target));
  EXPECT_EQ(std::set<std::string>{"readonly.dat"}, Entries());
}

// A write that fails (a full device, a file size limit) is reported by
// Commit, which then leaves the earlier file and nothing else.
TEST_F(ReplacingFileTest, AFailedWriteIsReportedByCommit) {
  if (access("/dev/full", W_OK) == 0) {
    TReplacingFile file("/dev/full");
    ASSERT_TRUE(file.Ok());
    file.Stream() << "no room";
    EXPECT_FALSE(file.Commit());
  }
  const std::string target = folder_ + "map.dat";
  Write(target, "old");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    TReplacingFile file(target);
    if (!file.Ok()) _exit(3);
    file.Stream() << std::string(200000, 'x');
    _exit(file.Commit() ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("old", Read(target));
  EXPECT_EQ(std::set<std::string>{"map.dat"}, Entries());
}

// The constructor fails quietly and leaves Path() empty; only Commit() asserts. The parentheses
// are escaped because the expected text is a regular expression.
TEST(ReplacingFileDeathTest, CommitWithoutAFileIsAnAssertion) {
  TReplacingFile file("/nonexistent-folder/map.dat");
  EXPECT_EXIT(file.Commit(), testing::ExitedWithCode(3), "Assertion failed: Ok\\(\\), file ");
}

TEST(ReplacingFileDeathTest, PlaceBeforePrepareIsAnAssertion) {
  const std::string target = testing::TempDir() + "place-before-prepare-" + std::to_string(getpid());
  EXPECT_EXIT(
      {
        TReplacingFile file(target);
        file.Place();
      },
      testing::ExitedWithCode(3), "Assertion failed: prepared_, file ");
}

}  // namespace

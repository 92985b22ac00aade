#include "Spool.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GzipText_test.h"
#include "RowSource.h"
#include "TestFiles.h"

namespace {

// Sets TMPDIR for the test's life, and puts the old value back.
class TTmpDir {
 public:
  explicit TTmpDir(const char* value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    if (value == nullptr)
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", value, 1);
  }
  ~TTmpDir() {
    if (old_)
      setenv("TMPDIR", old_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TTmpDir(const TTmpDir&) = delete;
  TTmpDir& operator=(const TTmpDir&) = delete;

 private:
  std::optional<std::string> old_;
};

// The names in `folder`, "." and ".." left out.
int Entries(const std::string& folder) {
  int n = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(dir);
  }
  return n;
}

TEST(Spool, TemporaryFolderPassesOverATmpDirThatIsNoFolder) {
  const std::string folder = TempPath("tmpdir");
  mkdir(folder.c_str(), 0700);
  const std::string plain = TempPath("plain");
  WriteFileText(plain, "x");
  struct Case { const char* tmpdir; std::string folder; };
  const Case cases[] = {{folder.c_str(), folder}, {nullptr, P_tmpdir}, {"", P_tmpdir},
                        {"/no/such/folder", P_tmpdir}, {plain.c_str(), P_tmpdir}};
  for (const Case& c : cases) {
    const TTmpDir tmpdir(c.tmpdir);
    EXPECT_EQ(c.folder, TemporaryFolder()) << (c.tmpdir ? c.tmpdir : "unset");
    TSpool spool;  // made whatever TMPDIR says
    spool.Write(reinterpret_cast<const unsigned char*>("ab"), 2);
    EXPECT_EQ("ab", ReadFileText(spool.Path()));
  }
  std::remove(plain.c_str());
  rmdir(folder.c_str());
}

TEST(Spool, LeavesNoNameInTheFolderWhileItLives) {
  const std::string folder = TempPath("tmpdir");
  mkdir(folder.c_str(), 0700);
  {
    const TTmpDir tmpdir(folder.c_str());
    TSpool spool;
    spool.Write(reinterpret_cast<const unsigned char*>("12"), 2);
    TSpool moved(std::move(spool));
    EXPECT_EQ(0, Entries(folder));
    EXPECT_EQ("12", ReadFileText(moved.Path()));
  }
  EXPECT_EQ(0, rmdir(folder.c_str()));
}

TEST(Spool, SpoolInputCopiesGzipAndPipesOnly) {
  const std::string text = "1 2 [a]\n";
  const std::string plain = TempPath("plain");
  const std::string gz = TempPath("data");  // no .gz: the bytes tell
  WriteFileText(plain, text);
  WriteFileText(gz, GzipText(text));
  EXPECT_FALSE(SpoolInput(plain, TPipes::Spool));
  EXPECT_FALSE(SpoolInput("/no/such/file", TPipes::Spool));
  EXPECT_FALSE(SpoolInput(testing::TempDir(), TPipes::Spool));
  const std::optional<TSpool> unpacked = SpoolInput(gz, TPipes::Leave);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(text, ReadFileText(unpacked->Path()));

  WriteFileText(gz, GzipText(text).substr(0, 12));
  try {
    SpoolInput(gz, TPipes::Leave);
    ADD_FAILURE() << "no error";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ("not a complete gzip file", e.message);
  }
  std::remove(plain.c_str());
  std::remove(gz.c_str());
}

}  // namespace

#include "Spool.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// A pipe, by the name /proc/self/fd/N: `first` written at once, `second`
// once `Go()` is called (or after 10 s, so a test that never calls it
// still ends), then the end.
class TSlowPipe {
 public:
  TSlowPipe(std::string first, std::string second) {
    if (pipe(ends_) != 0) ADD_FAILURE() << "cannot make a pipe";
    writer_ = std::thread([this, first = std::move(first), second = std::move(second)] {
      Put(first);
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::seconds(10), [this] { return go_; });
      lock.unlock();
      Put(second);
      close(ends_[1]);
    });
  }
  ~TSlowPipe() {
    Go();
    writer_.join();
    close(ends_[0]);
  }
  std::string Name() const { return "/proc/self/fd/" + std::to_string(ends_[0]); }
  void Go() {
    const std::lock_guard<std::mutex> lock(mutex_);
    go_ = true;
    wake_.notify_all();
  }

 private:
  void Put(const std::string& bytes) {
    if (!bytes.empty() && write(ends_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "short write";
  }

  int ends_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool go_ = false;
  std::thread writer_;
};

// Reads `path` up to and with the first line end, then, after `between`,
// to its end.
std::string ReadInTwo(const std::string& path, const std::function<void()>& between) {
  std::string text;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(in)) != EOF;) {
      text += static_cast<char>(c);
      if (c == '\n' && between) {
        between();
        text += "|";
      }
    }
    std::fclose(in);
  }
  return text;
}

// The reader gets the text of the first part while the rest is still to
// come (a copy made first could not give it), gzip decompressed, plain
// text the bytes as they are, and the end only once the pipe ends.
TEST(Spool, StreamPipeHandsOnEachPartAsItComes) {
  const struct {
    std::string first, second;
    bool gzip;
  } cases[] = {
      {GzipText("1 2 [a]\n"), GzipText("3 4 [b]\n"), true},
      {"1 2 [a]\n", "3 4 [b]\n", false},
      {"x\n", "", false},  // shorter than the bytes looked at first, almost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gzip ? "gzip" : c.first);
    TSlowPipe pipe(c.first, c.second);
    const std::unique_ptr<TPipeStream> stream = StreamPipe(pipe.Name());
    ASSERT_TRUE(stream);
    EXPECT_EQ(c.gzip, stream->Gzip());
    bool once = false;
    const std::string text = ReadInTwo(stream->Path(), [&] {
      if (!once) pipe.Go();
      once = true;
    });
    const std::string expected = c.gzip ? "1 2 [a]\n|3 4 [b]\n|" : c.first + "|" + c.second + (c.second.empty() ? "" : "|");
    EXPECT_EQ(expected, text);
    EXPECT_EQ("", stream->Finish(true));
  }
}

// A fault of the gzip data is kept for Finish, found even past where the
// reader stopped; a reader that stops early stops the pump at once, the
// pipe still open; a file that is no pipe is read as it is.
TEST(Spool, StreamPipeKeepsItsFaultAndStopsWhenTold) {
  const std::string gz = GzipText("1 2 [a]\n");
  {
    TSlowPipe pipe(gz.substr(0, gz.size() - 3), "");
    const std::unique_ptr<TPipeStream> stream = StreamPipe(pipe.Name());
    ASSERT_TRUE(stream);
    pipe.Go();
    EXPECT_EQ("not a complete gzip file", stream->Finish(true));  // nothing read
  }
  {
    TSlowPipe pipe(gz + "junk", "");
    const std::unique_ptr<TPipeStream> stream = StreamPipe(pipe.Name());
    EXPECT_EQ("1 2 [a]\n", ReadFileText(stream->Path()));
    EXPECT_EQ("incorrect header check", stream->Finish(true));
  }
  for (const std::string& first : {gz, std::string("1 2 [a]\n")}) {
    TSlowPipe pipe(first, "3 4 [b]\n");  // the rest would come after 10 s
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<TPipeStream> stream = StreamPipe(pipe.Name());
    EXPECT_EQ("", stream->Finish(false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    pipe.Go();
  }
  {
    TSlowPipe pipe("1 2 [a]\n", "");
    const std::unique_ptr<TPipeStream> stream = StreamPipe(pipe.Name());
    pipe.Go();
  }  // gone without Finish
  const std::string plain = TempPath("plain");
  WriteFileText(plain, gz);
  EXPECT_FALSE(StreamPipe(plain));
  EXPECT_FALSE(StreamPipe("/no/such/file"));
  std::remove(plain.c_str());
}

}  // namespace

// The built tool reading its label file from standard input fed by a pipe,
// an input whose size nobody knows before it ends.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GzipText_test.h"
#include "TestFiles.h"

#include <cstdio>
#include <string>
#include "Sanitizer.h"

namespace {

// Runs `Tessel <map> /dev/stdin <out>` with `labels` on standard input, its
// memory capped at 1 GiB: by the address space, or where the sanitizer needs
// the address space for itself, by its own limit on resident memory.
TRun RunOnStandardInput(const std::string& labels, const std::string& out) {
  int ends[2];
  if (pipe(ends) != 0) {
    ADD_FAILURE() << "cannot make a pipe";
    return {};
  }
  // Small enough for the pipe's buffer, so the whole text waits there and the
  // tool sees its end.
  EXPECT_LT(labels.size(), 4096u);
  EXPECT_EQ(static_cast<ssize_t>(labels.size()), write(ends[1], labels.data(), labels.size()));
  close(ends[1]);
#ifdef TESSEL_UNDER_ASAN
  const char* const cap = "export ASAN_OPTIONS=\"${ASAN_OPTIONS}:hard_rss_limit_mb=1024\"";
#else
  const char* const cap = "ulimit -v 1048576";
#endif
  const TRun run = RunProgram("/bin/sh", {"-c", std::string(cap) + " && exec \"$@\" <\"$0\"",
                                          "/dev/fd/" + std::to_string(ends[0]), TESSEL_EXE,
                                          TESSEL_EXAMPLES "/map.wts", "/dev/stdin", out});
  close(ends[0]);
  return run;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A header claiming rows or columns that the hundred bytes after it do not
// hold fails at once with the reader's message, as on a file that claims
// what it holds, never on an assertion or after allocating what it claims.
TEST(TesselPipeTest, LyingHeaderOnStandardInputFailsWithTheReadersMessage) {
  const struct {
    const char* header;
    const char* out;
  } cases[] = {
      {"[Rows = 200000000][Inputs = 4]", "Token (number) expected\n"},
      {"[Rows = 2000000000][Inputs = 4]", "Token (number) expected\n"},
      {"[Rows = 1][Inputs = 2000000000]", "Token (number) expected\n"},
      {"[Rows = 2000000000][Inputs = 3][ExpectedOutputs = Labels]", "Label list expected\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string map = TempPath("out.map");
    const TRun run = RunOnStandardInput(
        std::string("[DataSet]\n") + c.header + "\n[Data]\n0.1 0.2 0.3 0.4\n[~Data]\n[~DataSet]\n",
        map);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_FALSE(Exists(map));
    std::remove(map.c_str());
  }
}

TEST(TesselPipeTest, ExampleOnStandardInputMapsAsFromItsFile) {
  const std::string map = TempPath("out.map");
  const TRun run = RunOnStandardInput(ReadFileText(TESSEL_EXAMPLES "/labels.dat"), map);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/example.map.golden"), ReadFileText(map));
  std::remove(map.c_str());
}

// Runs Tessel with `bytes` piped into it as the weight file (`weights`) or
// the label file, through `cat ... |` and /dev/stdin, or through a named
// FIFO, which the messages then name; the other file is the example's.
TRun RunPiped(const std::string& bytes, bool weights, bool fifo, const std::string& out) {
  const std::string source = TempPath("piped.bytes"), name = TempPath("piped.fifo");
  WriteFileText(source, bytes);
  std::remove(name.c_str());
  std::string file = "/dev/stdin";
  std::string script = "cat \"$0\" | \"$@\"";
  if (fifo) {
    if (mkfifo(name.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make a FIFO";
    file = name;
    script = "cat \"$0\" >\"" + name + "\" & \"$@\"; s=$?; wait; exit $s";
  }
  const std::string map = TESSEL_EXAMPLES "/map.wts", labels = TESSEL_EXAMPLES "/labels.dat";
  TRun run = RunProgram("/usr/bin/timeout", {"60", "/bin/sh", "-c", script, source, TESSEL_EXE,
                                             weights ? file : map, weights ? labels : file, out});
  if (fifo) {
    std::size_t at;
    while ((at = run.err.find(name)) != std::string::npos) run.err.replace(at, name.size(), "{fifo}");
  }
  std::remove(source.c_str());
  std::remove(name.c_str());
  return run;
}

// gzip data in a pipe or a FIFO is decompressed as it streams, for either
// file, and gives the map of the plain files; a pipe cut off anywhere in
// its gzip data, its check included, is refused with the file's name as
// given, status 1 and no map, whatever the reader made of the text before.
TEST(TesselPipeTest, GzipInAPipeMapsAsThePlainFileAndACutOffOneIsRefused) {
  const std::string labels = ReadFileText(TESSEL_EXAMPLES "/labels.dat");
  const std::string weights = ReadFileText(TESSEL_EXAMPLES "/map.wts");
  const std::string gzLabels = GzipText(labels), gzWeights = GzipText(weights);
  const std::string golden = ReadFileText(TESSEL_TESTDATA "/example.map.golden");
  ASSERT_FALSE(gzLabels.empty());
  const struct {
    const char* name;
    std::string bytes;
    bool weights, fifo;
    int status;
    const char* err;
  } cases[] = {
      {"gzip labels", gzLabels, false, false, 0, ""},
      {"gzip weights", gzWeights, true, false, 0, ""},
      {"gzip labels in a FIFO", gzLabels, false, true, 0, ""},
      {"two members", GzipText(labels.substr(0, 100)) + GzipText(labels.substr(100)), false, false, 0, ""},
      {"plain labels", labels, false, false, 0, ""},
      {"plain weights in a FIFO", weights, true, true, 0, ""},
      {"labels cut in half", gzLabels.substr(0, gzLabels.size() / 2), false, false, 1,
       "/dev/stdin: not a complete gzip file\n"},
      {"labels without their length", gzLabels.substr(0, gzLabels.size() - 4), false, false, 1,
       "/dev/stdin: not a complete gzip file\n"},
      {"labels with a bad check", gzLabels.substr(0, gzLabels.size() - 8) + std::string(8, '\0'), false, false, 1,
       "/dev/stdin: incorrect data check\n"},
      {"weights without their check", gzWeights.substr(0, gzWeights.size() - 6), true, false, 1,
       "/dev/stdin: not a complete gzip file\n"},
      {"labels cut off in a FIFO", gzLabels.substr(0, 40), false, true, 1, "{fifo}: not a complete gzip file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string map = TempPath("piped.map");
    std::remove(map.c_str());
    const TRun run = RunPiped(c.bytes, c.weights, c.fifo, map);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.err, run.err);
    if (c.status == 0) {
      EXPECT_EQ(golden, ReadFileText(map));
    } else {
      EXPECT_FALSE(Exists(map));
    }
    std::remove(map.c_str());
  }
}

}  // namespace

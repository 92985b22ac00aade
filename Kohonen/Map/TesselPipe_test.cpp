// The built tool reading its label file from standard input fed by a pipe,
// an input whose size nobody knows before it ends.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace

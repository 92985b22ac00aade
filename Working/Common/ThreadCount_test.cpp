/*
 * Checks how many threads CpusUnderQuota, CapThreads and ProcessCpus settle on. The quota tests
 * write cgroup files into a scratch folder and pass its root in with made-up cgroup lines, so the
 * machine's own cgroups play no part. The setting goes to CapThreads as an argument, which leaves
 * the environment alone. Only the last test looks at the real process.
 */
#include "ThreadCount.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A scratch cgroup tree: files given by their path under the root.
class TFakeCgroups {
 public:
  TFakeCgroups() {
    // An array, not a pointer to the literal, because mkdtemp writes the chosen name over the X's.
    char folder[] = "/tmp/tessel-cgroup-XXXXXX";
    root_ = mkdtemp(folder);
  }
  ~TFakeCgroups() { std::system(("rm -rf '" + root_ + "'").c_str()); }
  // A copy would remove the same folder a second time, perhaps while the other object still uses
  // it.
  TFakeCgroups(const TFakeCgroups&) = delete;
  TFakeCgroups& operator=(const TFakeCgroups&) = delete;

  // `path` has to start with '/', since it is appended to the root as it stands.
  void Write(const std::string& path, const std::string& text) {
    std::string folder = root_;
    std::size_t at = 0;
    // Makes each parent folder in turn: "/batch/job/cpu.max" makes "/batch", then "/batch/job";
    // "/cpu.max" makes none. The search starts past the leading slash. A folder left by an earlier
    // Write makes mkdir fail harmlessly, so files can share parents.
    for (std::size_t slash; (slash = path.find('/', at + 1)) != std::string::npos; at = slash) {
      folder = root_ + path.substr(0, slash);
      mkdir(folder.c_str(), 0755);
    }
    // The temporary stream closes at the end of the statement, so the text is on file before
    // anything reads it.
    std::ofstream(root_ + path) << text;
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

// `files` pairs a path under the root with its text; `cpus` is the expected count.
struct TQuotaCase {
  const char* name;
  int maskCpus;
  std::string selfCgroup;
  std::vector<std::pair<std::string, std::string>> files;
  int cpus;
};

TEST(ThreadCount, CpusFromMaskAndQuota) {
  const std::string v2 = "0::/batch/job\n";
  const std::string v1 = "12:cpu,cpuacct:/batch/job\n11:memory:/batch/job\n";
  // Rounding up: 150000 over 100000 is 1 with a rest, so 2 CPUs; 250000 gives 3. Text that does
  // not parse leaves the mask's 8. In the malformed lines case, the quota of one CPU at the root
  // would show if "::" or "0:" passed for a v2 line.
  const std::vector<TQuotaCase> cases = {
      {"three of eight CPUs, no cgroup", 3, "", {}, 3},
      {"no quota file", 8, v2, {}, 8},
      {"v2 quota of 1.5 CPUs rounds up", 8, v2, {{"/batch/job/cpu.max", "150000 100000\n"}}, 2},
      {"v2 whole CPUs", 8, v2, {{"/batch/job/cpu.max", "400000 100000\n"}}, 4},
      {"v2 max", 8, v2, {{"/batch/job/cpu.max", "max 100000\n"}}, 8},
      {"v2 quota above the mask", 3, v2, {{"/batch/job/cpu.max", "800000 100000\n"}}, 3},
      {"v2 a parent's quota holds", 8, v2,
       {{"/batch/cpu.max", "200000 100000\n"}, {"/batch/job/cpu.max", "max 100000\n"}}, 2},
      {"v2 tightest of parent and child", 8, v2,
       {{"/batch/cpu.max", "500000 100000\n"}, {"/batch/job/cpu.max", "300000 100000\n"}}, 3},
      {"v2 tiny quota is one CPU", 8, v2, {{"/batch/job/cpu.max", "1000 100000\n"}}, 1},
      {"v2 malformed", 8, v2, {{"/batch/job/cpu.max", "lots\n"}}, 8},
      {"v2 negative", 8, v2, {{"/batch/job/cpu.max", "-5 100000\n"}}, 8},
      {"v2 zero period", 8, v2, {{"/batch/job/cpu.max", "5000 0\n"}}, 8},
      {"v2 trailing words", 8, v2, {{"/batch/job/cpu.max", "150000 100000 7\n"}}, 8},
      {"v2 huge numbers", 8, v2, {{"/batch/job/cpu.max", "99999999999999999999999 1\n"}}, 8},
      {"v2 in a namespace, at the root", 8, "0::/\n", {{"/cpu.max", "250000 100000\n"}}, 3},
      {"v1 quota", 8, v1,
       {{"/cpu,cpuacct/batch/job/cpu.cfs_quota_us", "150000\n"},
        {"/cpu,cpuacct/batch/job/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1 no quota (-1)", 8, v1,
       {{"/cpu,cpuacct/batch/job/cpu.cfs_quota_us", "-1\n"},
        {"/cpu,cpuacct/batch/job/cpu.cfs_period_us", "100000\n"}},
       8},
      {"v1 under the cpu mount", 8, "4:cpu:/batch/job\n",
       {{"/cpu/batch/job/cpu.cfs_quota_us", "300000\n"},
        {"/cpu/batch/job/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1 period missing", 8, v1, {{"/cpu,cpuacct/batch/job/cpu.cfs_quota_us", "150000\n"}}, 8},
      {"v1 memory controller only", 8, "11:memory:/batch/job\n",
       {{"/cpu,cpuacct/batch/job/cpu.cfs_quota_us", "150000\n"},
        {"/cpu,cpuacct/batch/job/cpu.cfs_period_us", "100000\n"}},
       8},
      {"malformed cgroup lines", 8, "garbage\n::\n0:\n", {{"/cpu.max", "100000 100000\n"}}, 8},
      {"no CPUs in the mask counts one", 0, "", {}, 1},
  };
  for (const TQuotaCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that no quota file is left to lower the next count.
    TFakeCgroups tree;
    for (const auto& file : c.files) tree.Write(file.first, file.second);
    EXPECT_EQ(c.cpus, CpusUnderQuota(c.maskCpus, c.selfCgroup, tree.Root()));
  }
}

TEST(ThreadCount, UnreadableQuotaIsNoQuota) {
  TFakeCgroups tree;
  tree.Write("/job/cpu.max", "100000 100000\n");
  // A folder where the file should be cannot be read as one.
  tree.Write("/other/cpu.max/x", "");
  EXPECT_EQ(8, CpusUnderQuota(8, "0::/other\n", tree.Root()));
  // The job's quota of one CPU exists, but not under this root, so the mask's 8 stands.
  EXPECT_EQ(8, CpusUnderQuota(8, "0::/job\n", tree.Root() + "/missing"));
}

TEST(ThreadCount, TesselThreadsCapsTheCpus) {
  struct TCase {
    const char* setting;
    bool ok;
    int threads;
  };
  // With 6 CPUs, "7" caps nothing and "0004" counts as one digit. Twenty nines are too many digits
  // to convert and pass as no cap. Refused settings still expect 6 threads.
  const std::vector<TCase> cases = {
      {nullptr, true, 6}, {"", true, 6},      {"1", true, 1},     {"4", true, 4},
      {"6", true, 6},     {"7", true, 6},     {"0004", true, 4},  {"999999999", true, 6},
      {"99999999999999999999", true, 6},      {"0", false, 6},    {"000", false, 6},
      {"-2", false, 6},   {"abc", false, 6},  {"2x", false, 6},   {" 3", false, 6},
      {"1.5", false, 6},  {"+3", false, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    // Starts at a value no case expects, so a call that left it unset would fail.
    int threads = -1;
    EXPECT_EQ(c.ok, CapThreads(6, c.setting, threads));
    EXPECT_EQ(c.threads, threads);
  }
}

// The process's own count agrees with the mask it runs under.
TEST(ThreadCount, ProcessCpusWithinTheMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
  EXPECT_GE(ProcessCpus(), 1);
  // An upper bound, not equality: a quota on the test's own cgroup may lower the count.
  EXPECT_LE(ProcessCpus(), CPU_COUNT(&set));
}

}  // namespace

#include "ThreadCount.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// The whole text of a small file, or false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  text = all.str();
  return true;
}

// A whole number of digits alone (blanks around it allowed, as the kernel
// ends its files with a line end); false for anything else or past 2^62.
bool ParseCount(const std::string& text, long long& value) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return false;
  const std::size_t end = text.find_first_not_of("0123456789", first);
  if (end == first) return false;
  if (end != std::string::npos && text.find_first_not_of(" \t\n", end) != std::string::npos)
    return false;
  value = 0;
  for (std::size_t i = first; i < text.size() && i < end; ++i) {
    if (value > (1LL << 62) / 10) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// CPUs a quota of `quota` microseconds per `period` allows, rounded up;
// 0 for no quota (or one that makes no sense).
long long QuotaCpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return quota / period + (quota % period != 0 ? 1 : 0);
}

// cgroup v2: "max 100000", or "150000 100000".
long long CpusOfCpuMax(const std::string& text) {
  std::istringstream in(text);
  std::string quota, period;
  if (!(in >> quota >> period)) return 0;
  std::string rest;
  if (in >> rest) return 0;
  long long q = 0, p = 0;
  if (quota == "max" || !ParseCount(quota, q) || !ParseCount(period, p)) return 0;
  return QuotaCpus(q, p);
}

// cgroup v1: quota -1 means none.
long long CpusOfCfs(const std::string& folder) {
  std::string quotaText, periodText;
  if (!ReadSmallFile(folder + "/cpu.cfs_quota_us", quotaText) ||
      !ReadSmallFile(folder + "/cpu.cfs_period_us", periodText))
    return 0;
  long long quota = 0, period = 0;
  if (!ParseCount(quotaText, quota) || !ParseCount(periodText, period)) return 0;
  return QuotaCpus(quota, period);
}

// The folder of `path` (a cgroup path, "/a/b") and each of its ancestors up
// to the root, under `mount`: a limit on any of them holds for the process.
std::vector<std::string> FoldersUp(const std::string& mount, std::string path) {
  std::vector<std::string> folders;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    folders.push_back(mount + path);
    if (path.empty()) break;
    const std::size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash);
  }
  return folders;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int MaskCpus() {
  // Masks of machines beyond CPU_SETSIZE are asked for at growing sizes.
  for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    const int got = sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    const bool tooSmall = got != 0 && errno == EINVAL;
    CPU_FREE(set);
    if (got == 0) return std::max(1, count);
    if (!tooSmall) break;
  }
  return 1;
}

}  // namespace

int CpusUnderQuota(int maskCpus, const std::string& selfCgroup, const std::string& cgroupRoot) {
  long long cpus = std::max(1, std::min(maskCpus, kMaxThreads));
  const auto lower = [&cpus](long long quotaCpus) {
    if (quotaCpus > 0) cpus = std::min(cpus, std::max(1LL, quotaCpus));
  };
  std::istringstream lines(selfCgroup);
  std::string line;
  while (std::getline(lines, line)) {
    // hierarchy-id:controllers:path; the path may itself hold ':'.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      for (const std::string& folder : FoldersUp(cgroupRoot, path)) {
        std::string text;
        if (ReadSmallFile(folder + "/cpu.max", text)) lower(CpusOfCpuMax(text));
      }
      continue;
    }
    std::istringstream names(controllers);
    std::string name;
    bool cpu = false;
    while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
    if (!cpu) continue;
    for (const std::string& mount : {cgroupRoot + "/cpu,cpuacct", cgroupRoot + "/cpu"}) {
      if (!IsFolder(mount)) continue;
      for (const std::string& folder : FoldersUp(mount, path)) lower(CpusOfCfs(folder));
      break;
    }
  }
  return static_cast<int>(cpus);
}

bool CapThreads(int cpus, const char* setting, int& threads) {
  threads = std::max(1, std::min(cpus, kMaxThreads));
  if (setting == nullptr || *setting == '\0') return true;
  const std::string text(setting);
  if (text.find_first_not_of("0123456789") != std::string::npos) return false;
  // Any count of digits: a cap far above the CPUs is no cap.
  const std::size_t digits = text.size() - std::min(text.find_first_not_of('0'), text.size());
  if (digits == 0) return false;
  if (digits <= 9) threads = std::min(threads, std::atoi(text.c_str()));
  return true;
}

int ProcessCpus() {
  static const int cpus = [] {
    std::string self;
    if (!ReadSmallFile("/proc/self/cgroup", self)) self.clear();
    return CpusUnderQuota(MaskCpus(), self, "/sys/fs/cgroup");
  }();
  return cpus;
}

bool DefaultThreads(int& threads) {
  return CapThreads(ProcessCpus(), std::getenv("TESSEL_THREADS"), threads);
}

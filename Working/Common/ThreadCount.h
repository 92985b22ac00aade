#ifndef TESSEL_COMMON_THREADCOUNT_H
#define TESSEL_COMMON_THREADCOUNT_H

#include <string>

// How many threads a tool runs by default: the CPUs this process may really
// use, not the CPUs the machine has. A batch scheduler, a container or
// `taskset` gives a process a few CPUs of many, and threads beyond those only
// wait for one another.
//
//   CPUs      the CPUs of the process's affinity mask (sched_getaffinity),
//             lowered by the CPU quota of its cgroup where it runs under one
//             (cgroup v2 cpu.max, or cgroup v1 cpu.cfs_quota_us over
//             cpu.cfs_period_us, rounded up; the tightest of the cgroup and
//             its ancestors); a quota file that cannot be read or parsed is
//             no quota. At least 1, at most kMaxThreads.
//   default   CPUs, capped by TESSEL_THREADS when that is set and not
//             empty: a positive whole number of any length (a cap above the
//             CPUs is no cap).
//
// An explicit choice (a tool's --threads, Python's threads=) is taken as
// given, never through these.

constexpr int kMaxThreads = 1024;

// The CPUs this process may use, found once and kept: the mask and the quota
// do not change under a running tool in any way it could follow.
int ProcessCpus();

// ProcessCpus() capped by the environment's TESSEL_THREADS. False, with
// `threads` still ProcessCpus(), when TESSEL_THREADS is set to something
// other than a positive whole number (the empty text counts as unset).
bool DefaultThreads(int& threads);

// The parts, apart from the process, for tests and for callers with a
// setting of their own.

// ProcessCpus() from an affinity mask of `maskCpus` CPUs and the cgroup
// files under `cgroupRoot` (normally /sys/fs/cgroup), the process's cgroups
// being listed by `selfCgroup` in the form of /proc/self/cgroup.
int CpusUnderQuota(int maskCpus, const std::string& selfCgroup, const std::string& cgroupRoot);

// DefaultThreads() with `cpus` CPUs and `setting` for TESSEL_THREADS (null
// when unset).
bool CapThreads(int cpus, const char* setting, int& threads);

#endif

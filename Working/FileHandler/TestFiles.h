#ifndef TESSEL_FILEHANDLER_TESTFILES_H
#define TESSEL_FILEHANDLER_TESTFILES_H

// Small file and process helpers shared by the tests of the file handler
// and of the programs.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

extern char** environ;

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file name in the test's temporary folder, distinct per test and per
// process, so test processes running side by side (also from different
// checkouts) never share a file.
inline std::string TempPath(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = test ? std::string(test->test_suite_name()) + "." + test->name() : "tessel";
  for (char& c : prefix)
    if (c == '/') c = '_';
  return testing::TempDir() + prefix + "." + std::to_string(getpid()) + "." + name;
}

// What a program run left: its exit status (-1 when a signal ended it, with
// the signal), standard output and standard error.
struct TRun {
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// The signals a tool finds as a user's shell leaves them, whatever the test
// runner ignores: a size limit, an interrupt or a hang-up acts on the tool
// as it would on a user's run.
inline void SetToolSignalsToDefault(posix_spawnattr_t& attributes) {
  sigset_t plain;
  sigemptyset(&plain);
  for (const int s : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&plain, s);
  posix_spawnattr_setsigdefault(&attributes, &plain);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

inline void SetTerminationOf(TRun& run, int status) {
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
}

// Runs `exe` with `args` as a user would, its two output streams captured in
// temporary files that are removed afterwards. When `signal` is given, it is
// sent to the program as soon as `moment` holds (polled every millisecond
// while the program runs; never sent once it ended).
inline TRun RunProgramSignalledWhen(const char* exe, const std::vector<std::string>& args,
                                    int signal, const std::function<bool()>& moment) {
  const std::string outPath = TempPath("stdout");
  const std::string errPath = TempPath("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  SetToolSignalsToDefault(attributes);
  std::vector<std::string> words{exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  TRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << exe;
    return run;
  }
  int status = 0;
  if (signal != 0) {
    for (;;) {
      const pid_t ended = waitpid(pid, &status, WNOHANG);
      if (ended == pid) break;
      if (moment()) {
        kill(pid, signal);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(1000);
    }
  } else {
    waitpid(pid, &status, 0);
  }
  SetTerminationOf(run, status);
  run.out = ReadFileText(outPath);
  run.err = ReadFileText(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

inline TRun RunProgram(const char* exe, const std::vector<std::string>& args) {
  return RunProgramSignalledWhen(exe, args, 0, [] { return false; });
}

// Runs `body` in a child process whose files may grow to `bytes` at most, as
// on a full disk or under a quota, and returns the child's exit status (the
// low byte of what `body` returns), or -1 when a signal ended it. Writing past
// the limit fails with EFBIG instead of raising SIGXFSZ, as it does in a
// tool, whose main ignores the signal.
inline int StatusUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    _exit(body() & 0xff);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// RunProgram with the program's files limited to `bytes` (its two captured
// streams included, so keep it above what they take). The program starts
// with SIGXFSZ at its default, as from a user's shell, so that a tool that
// did not ignore it would be ended by it.
inline TRun RunProgramUnderFileSizeLimit(const char* exe, const std::vector<std::string>& args,
                                         rlim_t bytes) {
  const std::string outPath = TempPath("stdout");
  const std::string errPath = TempPath("stderr");
  TRun run;
  run.status = StatusUnderFileSizeLimit(bytes, [&] {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) return 127;
    signal(SIGXFSZ, SIG_DFL);
    std::vector<std::string> words{exe};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(exe, argv.data());
    return 127;
  });
  run.out = ReadFileText(outPath);
  run.err = ReadFileText(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

// The names in `folder` that start with `prefix`: what a writer left behind.
inline std::vector<std::string> FilesStartingWith(const std::string& folder,
                                                  const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

#endif

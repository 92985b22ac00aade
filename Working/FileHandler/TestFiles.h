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

// What a program run left: its exit status (-1 when a signal ended it),
// standard output and standard error.
struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `exe` with `args` as a user would, its two output streams captured in
// temporary files that are removed afterwards.
inline TRun RunProgram(const char* exe, const std::vector<std::string>& args) {
  const std::string outPath = TempPath("stdout");
  const std::string errPath = TempPath("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  TRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << exe;
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadFileText(outPath);
  run.err = ReadFileText(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

// Runs `body` in a child process whose files may grow to `bytes` at most, as
// on a full disk or under a quota, and returns the child's exit status (the
// low byte of what `body` returns), or -1 when a signal ended it. Writing past
// the limit fails with EFBIG instead of raising SIGXFSZ.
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
// streams included, so keep it above what they take).
inline TRun RunProgramUnderFileSizeLimit(const char* exe, const std::vector<std::string>& args,
                                         rlim_t bytes) {
  const std::string outPath = TempPath("stdout");
  const std::string errPath = TempPath("stderr");
  TRun run;
  run.status = StatusUnderFileSizeLimit(bytes, [&] {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) return 127;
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

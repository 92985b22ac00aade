#ifndef TESSEL_FILEHANDLER_TESTFILES_H
#define TESSEL_FILEHANDLER_TESTFILES_H

// Small file helpers shared by the file handler's tests.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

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

#endif

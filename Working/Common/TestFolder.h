#ifndef TESSEL_COMMON_TESTFOLDER_H
#define TESSEL_COMMON_TESTFOLDER_H

// For tests only (never installed): a scratch folder per test, removed with
// everything in it afterwards, and what it holds, so that a test can show
// that a write left nothing beside its target.

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

class TScratchFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::TempDir() + "scratch-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(name.data()));
    folder_ = name + "/";
  }
  void TearDown() override {
    for (const std::string& entry : Entries()) unlink((folder_ + entry).c_str());
    rmdir(folder_.c_str());
  }

  // The names in the folder, "." and ".." left out.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(dir);
    }
    return names;
  }

  std::string folder_;  // ends in '/'
};

#endif

#ifndef TESSEL_FUZZ_SCRATCH_H
#define TESSEL_FUZZ_SCRATCH_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

// A folder of the target's own for the files the code under test opens,
// named after the target and the process and removed at exit. Without it
// the target cannot run, so a failure to make it or write into it aborts.
class TScratch {
 public:
  explicit TScratch(const char* target) : target_(target) {
    std::error_code ec;
    dir_ = std::filesystem::temp_directory_path(ec) /
           (std::string("tessel-") + target + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_, ec);
    if (ec) Abort("cannot make the scratch folder");
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  std::string File(const char* name) const { return (dir_ / name).string(); }

  void Write(const std::string& path, std::string_view bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Abort("cannot write a scratch file");
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  [[noreturn]] void Abort(const char* what) const {
    std::fprintf(stderr, "%s: %s\n", target_, what);
    std::abort();
  }

  const char* target_;
  std::filesystem::path dir_;
};

#endif

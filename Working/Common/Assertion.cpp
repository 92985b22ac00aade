#include "Assertion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The build passes absolute source paths; the message names the source file
// alone so that it reads the same wherever the project was built.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

void AssertionFailed(const char* cond, const char* file, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", cond, BaseName(file), line);
  std::fputs("Abnormal program termination\n", stderr);
  std::fflush(stderr);
  // _Exit: no destructors of static objects run on a broken invariant.
  std::_Exit(3);
}

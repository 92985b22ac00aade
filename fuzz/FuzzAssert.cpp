// The fuzz targets' own AssertionFailed. A target's objects come before the
// libraries on the link line, so this definition is the one linked and the
// library's Assertion.o is never pulled in.
//
// The library's version ends the process with _Exit(3), which libFuzzer cannot
// see: the run would stop without keeping the input. An assertion that input
// can reach is a finding, so here it aborts, and libFuzzer reports it as a
// crash and writes the input out.

#include <cstdio>
#include <cstdlib>

#include "Assertion.h"

void AssertionFailed(const char* cond, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d (status 3 in a real run)\n", cond,
               file, line);
  std::abort();
}

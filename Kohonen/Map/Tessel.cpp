#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Driver.h"
#include "TemporaryFiles.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Buffers of up to a few megabytes come and go with every chunk of the
  // label file. Left to mmap, each is fresh pages, faulted in one by one and
  // unmapped again (with the other threads' mappings shot down); kept in
  // the heap they are used again. Larger blocks, such as a text index made
  // for a million labels, stay with mmap, whose pages cost nothing until
  // touched.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  RemoveTemporaryFilesOnSignals();
  return RunTessel(argc, argv, std::cout, std::cerr);
}

#include "StrCaseCmp.h"

namespace tessel {

namespace {

// Upper-casing by hand keeps the result independent of the C locale: only the
// ASCII letters fold, every other byte compares as itself.
unsigned char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

int strcasecmp(const char* s1, const char* s2) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(s1);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s2);
  for (;; ++a, ++b) {
    const unsigned char ca = Upper(*a);
    const unsigned char cb = Upper(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

}  // namespace tessel

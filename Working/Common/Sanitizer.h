#ifndef TESSEL_COMMON_SANITIZER_H
#define TESSEL_COMMON_SANITIZER_H

// TESSEL_UNDER_ASAN is defined in a build with AddressSanitizer, which g++
// announces with __SANITIZE_ADDRESS__ and clang through __has_feature. Tests
// that limit memory or make allocations fail need to know: the sanitizer
// reserves address space of its own and reports a failed allocation itself.
#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_UNDER_ASAN 1
#endif
#endif

#endif

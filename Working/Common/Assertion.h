#ifndef TESSEL_COMMON_ASSERTION_H
#define TESSEL_COMMON_ASSERTION_H

// The project's assertion. It guards internal invariants and failed
// allocations, never a user's data, and stays on in every build type: NDEBUG
// does not switch it off, because the condition texts are part of the
// system's contract.
//
// On failure it writes
//   Assertion failed: <condition>, file <source file>, line <line>
//   Abnormal program termination
// to standard error and ends the process with status 3.
//
// The condition is printed exactly as the source spells it, so a condition
// with a fixed text is spelled exactly as that text (`newval != NULL`,
// `RtpNewInputRow != 0`), including its blanks.

#include <cstddef>

// Some fixed condition texts spell the null pointer "nil" (`in != nil`); with
// this name the source spells them as they are printed.
constexpr std::nullptr_t nil = nullptr;

[[noreturn]] void AssertionFailed(const char* cond, const char* file, int line);

#define TS_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : AssertionFailed(#cond, __FILE__, __LINE__))

#endif

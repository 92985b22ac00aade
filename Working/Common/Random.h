#ifndef TESSEL_COMMON_RANDOM_H
#define TESSEL_COMMON_RANDOM_H

#include <cstdint>

// The process pseudo-random generator: a 32-bit linear congruential generator
// whose state starts at 1. It is never reseeded, so every run of a program
// draws the same sequence, and the network model consumes it in a fixed
// order. A fresh generator yields 346, 130, 10982, 1090, 11656.
class TRandom {
 public:
  TRandom() = default;
  explicit TRandom(std::uint32_t state) : state_(state) {}

  // One draw: an integer from 0 to 32767.
  int Next() {
    state_ = state_ * 22695477u + 1u;  // wraps modulo 2^32 by itself
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

  std::uint32_t State() const { return state_; }

 private:
  std::uint32_t state_ = 1;
};

// The one generator of the process. Tests never reset it; they copy its state
// into a TRandom of their own to predict the next draws.
TRandom& ProcessRandom();

// lo + (r mod 32767) * (1/32767) * (hi - lo) for one draw r of the process
// generator, evaluated in extended precision and rounded to double once. The
// result lies in [lo, lo + 32766/32767 * (hi - lo)] and equals hi only when lo
// equals hi.
double DrawUniform(double lo, double hi);

// The same formula for a given draw, for callers that predict draws.
double UniformFromDraw(int r, double lo, double hi);

#endif

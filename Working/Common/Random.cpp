/*
 * Keeps the process generator as a function-local static, built on first use; DrawUniform advances
 * it by one draw and leaves the scaling to UniformFromDraw, which touches no state.
 */
#include "Random.h"

TRandom& ProcessRandom() {
  static TRandom generator;
  return generator;
}

double UniformFromDraw(int r, double lo, double hi) {
  const long double step = 1.0L / 32767.0L;
  const long double value = static_cast<long double>(lo) +
                            static_cast<long double>(r % 32767) * step *
                                (static_cast<long double>(hi) - static_cast<long double>(lo));
  return static_cast<double>(value);
}

double DrawUniform(double lo, double hi) { return UniformFromDraw(ProcessRandom().Next(), lo, hi); }

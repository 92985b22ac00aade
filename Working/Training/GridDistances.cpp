#include "GridDistances.h"

#include "Random.h"

double Interpolate(double first, double last, double step, double count) {
  if (count <= 1) return last;
  return first + (last - first) * (step / (count - 1));
}

int DrawBelow(int n) {
  const unsigned high = static_cast<unsigned>(ProcessRandom().Next());
  const unsigned low = static_cast<unsigned>(ProcessRandom().Next());
  return static_cast<int>(((high << 15) | low) % static_cast<unsigned>(n));
}

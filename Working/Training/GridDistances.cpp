/*
 * Blends schedule values linearly between two ends and draws shuffle indices through
 * TTrainingDraws.
 */
#include "GridDistances.h"

#include "TrainingDraws.h"

double Interpolate(double first, double last, double step, double count) {
  if (count <= 1) return last;
  return first + (last - first) * (step / (count - 1));
}

int DrawBelow(int n) { return TTrainingDraws().Below(n); }

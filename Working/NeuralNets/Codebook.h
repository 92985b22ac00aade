#ifndef TESSEL_NEURALNETS_CODEBOOK_H
#define TESSEL_NEURALNETS_CODEBOOK_H

namespace {

constexpr double kFarAway = 1.0e30;

double Distance(const double* row, const double* weights, int inputs) {
  double sum = 0.0;
  for (int j = 0; j < inputs; ++j) {
    const double d = row[j] - weights[j];
    sum += d * d;
  }
  return sum;
}

}  // namespace

#endif

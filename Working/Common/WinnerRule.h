#ifndef TESSEL_COMMON_WINNERRULE_H
#define TESSEL_COMMON_WINNERRULE_H

// The winner rule of the self-organizing map, written once for everything
// that picks a unit: the map operations, the winner search and its kernels,
// training and its measures. A unit's distance from a row is the sum over
// the inputs, in input order, of (row[j] - w(j, i))^2 in double (the build
// contracts no multiply-add); the nearest unit wins, the lower index on ties,
// and no unit wins unless it is nearer than kFarAway.
//
// Here, below the model and the kernels, so that both share it.
//
// Internal linkage on purpose: the search's kernels are compiled once per
// instruction set, and each keeps a copy in its own instructions instead of
// one the linker picked from another file.
namespace {

constexpr double kFarAway = 1.0e30;

inline double SquaredDistance(const double* row, const double* weights, int inputs) {
  double sum = 0.0;
  for (int j = 0; j < inputs; ++j) {
    const double d = row[j] - weights[j];
    sum += d * d;
  }
  return sum;
}

// Whether a unit at `distance` takes the place held at `best`: "not at least
// as far", so a NaN distance takes it too, and the fast searches match that.
inline bool Nearer(double distance, double best) { return !(distance >= best); }

}  // namespace

#endif

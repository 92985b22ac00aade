#ifndef TESSEL_NEURALNETS_CODEBOOK_H
#define TESSEL_NEURALNETS_CODEBOOK_H

#include <vector>

class TKohonenNetwork;

// The winner rule of the self-organizing map, written once for everything
// that picks a unit: the map operations, the winner search and its kernels,
// training and its measures. A unit's distance from a row is the sum over
// the inputs, in input order, of (row[j] - w(j, i))^2 in double (the build
// contracts no multiply-add); the nearest unit wins, the lower index on ties,
// and no unit wins unless it is nearer than kFarAway.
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

// The map's codebook and grid, checked once for an operation.
struct TMapView {
  int inputs = 0;
  int units = 0;
  int dimensions = 0;
  std::vector<double> unitMajor;  // unitMajor[i * inputs + j] = w(j, i)
};

// The map's weights and grid, after checking that the grid covers the map
// layer and that the map weights exist: a map read from a file or built by
// hand may be inconsistent, and nothing may read past its arrays. Callers size
// rows by the input layer, so a map whose layer roles moved is refused too.
TMapView ViewMap(TKohonenNetwork& map, const char* location);

#endif

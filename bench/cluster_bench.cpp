// Times the clustering of a map's units: Cluster, then ChooseClusterCount,
// on a 100 x 100 map of 16 inputs, and prints the seconds of each (the
// fastest of three runs, the one least disturbed on a shared machine).
//
//   cluster_bench
//
// Maps (weights from a fixed seed):
//   random         uniform weights in [0, 1) on a flat rectangular grid
//   smooth         weights a smooth function of the unit's place plus a
//                  little noise, as a trained map's are, same grid
//   hex-torus      the random weights on a hexagonal torus

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Codebook.h"
#include "KohonenNetwork.h"
#include "UnitClusters.h"

namespace {

constexpr int kSide = 100;
constexpr int kInputs = 16;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

TCodebook MapOf(const std::vector<double>& weights, const TTopology& topology) {
  const int grid[2] = {kSide, kSide};
  TKohonenNetwork map(kInputs, 2, grid);
  map.topology = topology;
  for (int i = 0; i < kSide * kSide; ++i)
    for (int j = 0; j < kInputs; ++j)
      *map.priv_conns_index[2][1]->GetWeightPtr(j, i) = weights[i * kInputs + j];
  return TCodebook::Read(map, "cluster_bench");
}

void Run(const char* name, const TCodebook& codebook) {
  double cluster = 1e300, choose = 1e300;
  int k = 0;
  std::size_t merges = 0;
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    const TUnitClusters clusters = Cluster(codebook);
    cluster = std::min(cluster, Seconds(start));
    start = std::chrono::steady_clock::now();
    k = clusters.ChooseClusterCount();
    choose = std::min(choose, Seconds(start));
    merges = clusters.Merges().size();
  }
  std::printf("%-10s %dx%d x %d  Cluster %.4f s  ChooseClusterCount %.4f s  (%zu merges, K %d)\n",
              name, kSide, kSide, kInputs, cluster, choose, merges, k);
}

}  // namespace

int main() {
  std::mt19937_64 gen(20270101);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> random(static_cast<std::size_t>(kSide) * kSide * kInputs);
  for (double& w : random) w = uniform(gen);
  std::vector<double> smooth(random.size());
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c)
      for (int j = 0; j < kInputs; ++j)
        smooth[(static_cast<std::size_t>(r) * kSide + c) * kInputs + j] =
            std::sin(0.05 * (j + 1) * r) * std::cos(0.07 * (j + 2) * c) + 0.01 * uniform(gen);

  Run("random", MapOf(random, {}));
  Run("smooth", MapOf(smooth, {}));
  Run("hex-torus", MapOf(random, {TGridShape::Hexagonal, true}));
  return 0;
}

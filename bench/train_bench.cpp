// Times map training per epoch: batch training on one thread and on two,
// side by side, checking that both give the same weights bit for bit, next
// to one pass of the packed winner search alone; and online training, which
// keeps its weights packed and changes them in place after every row, on
// one thread and on two, again with the weights compared.
// bench/train_peers runs this beside an earlier build.
//
//   train_bench            workloads S and M, batch and online
//   train_bench M          only the named ones
//   train_bench M batch    batch only (online: online only)
//
// Workloads (as in map_bench; data from a fixed seed, the map linearly
// initialised along the data's principal axes):
//   S   10,000 rows x 16 inputs on a 20 x 20 map
//   M  100,000 rows x 64 inputs on a 40 x 40 map, uniform in [0, 1)
//      M-clustered: the rows in 40 tight clusters

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Codebook.h"
#include "Random.h"
#include "BatchTraining.h"
#include "MapStart.h"
#include "OnlineTraining.h"
#include "TrainOptions.h"
#include "TrainingSet.h"
#include "WinnerSearch.h"

namespace {

struct Workload {
  const char* name;
  int rows;
  int inputs;
  int side;
  bool clustered;
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

TTrainingSet MakeRows(const Workload& w) {
  std::mt19937_64 gen(20261215);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.02);
  constexpr int kClusters = 40;
  std::vector<std::vector<double>> centres(kClusters, std::vector<double>(w.inputs));
  for (auto& c : centres)
    for (double& v : c) v = uniform(gen);
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(w.rows) * w.inputs);
  for (int r = 0; r < w.rows; ++r) {
    const int k = static_cast<int>(gen() % kClusters);
    for (int j = 0; j < w.inputs; ++j) values.push_back(w.clustered ? centres[k][j] + noise(gen) : uniform(gen));
  }
  return TTrainingSet(w.rows, w.inputs, std::move(values));
}

// The fastest of `epochs` epochs from the linear initialisation, in seconds:
// on a machine shared with other work the fastest epoch is the one least
// disturbed. Each epoch is timed through the progress callback.
double TimeEpochs(const TTrainingSet& set, const TPrincipalAxes& axes, const TTrainOptions& o,
                  std::vector<double>& weights) {
  auto map = NewMap(set.Inputs(), o.grid);
  InitLinear(*map, set, axes);
  double best = 1e300;
  auto last = std::chrono::steady_clock::now();
  const TProgress lap = [&](int, int) {
    best = std::min(best, Seconds(last));
    last = std::chrono::steady_clock::now();
  };
  if (o.training == TTraining::Batch)
    TrainBatch(*map, set, o, lap);
  else
    TrainOnline(*map, set, o, lap);
  const TCodebook trained = TCodebook::ReadWeights(*map);
  weights.assign(trained.UnitMajor(), trained.UnitMajor() + trained.Units() * trained.Inputs());
  return best;
}

void Run(const Workload& w, bool batch, bool online) {
  const TTrainingSet set = MakeRows(w);
  const TPrincipalAxes axes = PrincipalAxes(set);
  TTrainOptions o;
  o.grid = {w.side, w.side};
  o.radiusStart = w.side / 4.0;
  o.radiusEnd = 1.0;
  std::printf("%-12s %7d x %-3d %3dx%-3d", w.name, w.rows, w.inputs, w.side, w.side);
  if (batch) {
    o.epochs = 3;
    std::vector<double> one, two;
    o.threads = 1;
    const double t1 = TimeEpochs(set, axes, o, one);
    o.threads = 2;
    const double t2 = TimeEpochs(set, axes, o, two);
    const bool same = one.size() == two.size() && std::memcmp(one.data(), two.data(), one.size() * sizeof(double)) == 0;
    // The winner search alone, one thread, on the initial map: the part of an
    // epoch that the packed search does.
    auto map = NewMap(set.Inputs(), o.grid);
    InitLinear(*map, set, axes);
    const TCodebook codebook = TCodebook::ReadWeights(*map);
    std::vector<const double*> rows(set.Rows());
    for (int r = 0; r < set.Rows(); ++r) rows[r] = set.Row(r);
    std::vector<int> winners(set.Rows());
    double searchSeconds = 1e300;
    for (int repeat = 0; repeat < 3; ++repeat) {
      const auto begin = std::chrono::steady_clock::now();
      const TWinnerSearch search(codebook);
      search.FindMany(rows.data(), set.Rows(), -1, winners.data());
      searchSeconds = std::min(searchSeconds, Seconds(begin));
    }
    std::printf("  batch epoch: 1 thread %7.3f s  2 threads %7.3f s  (%.2fx)  %s  [winner search alone %.3f s]",
                t1, t2, t1 / t2, same ? "same weights" : "WEIGHTS DIFFER", searchSeconds);
  }
  if (online) {
    o.training = TTraining::Online;
    o.epochs = 2;
    o.threads = 1;
    std::vector<double> weights, shared;
    // Both runs shuffle with the same draws of the process generator.
    const TRandom start = ProcessRandom();
    const double t1 = TimeEpochs(set, axes, o, weights);
    ProcessRandom() = start;
    o.threads = 2;
    const double t2 = TimeEpochs(set, axes, o, shared);
    std::printf("  online epoch: 1 thread %7.3f s  2 threads %7.3f s  (%.2fx)  %s", t1, t2,
                t1 / t2, weights == shared ? "same weights" : "WEIGHTS DIFFER");
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const Workload all[] = {
      {"S", 10000, 16, 20, false},
      {"M", 100000, 64, 40, false},
      {"M-clustered", 100000, 64, 40, true},
  };
  bool batch = true, online = true;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "batch") == 0) {
      online = false;
    } else if (std::strcmp(argv[a], "online") == 0) {
      batch = false;
    } else {
      names.emplace_back(argv[a]);
    }
  }
  const char* isa = "generic";
  if (TWinnerSearch::ActiveIsa() == TWinnerSearch::TIsa::Avx2) isa = "AVX2";
  if (TWinnerSearch::ActiveIsa() == TWinnerSearch::TIsa::Avx512) isa = "AVX-512";
  std::printf("winner search: %s; seconds per epoch, the fastest of 3 (batch) or 2 (online)\n", isa);
  for (const Workload& w : all) {
    bool wanted = names.empty();
    for (const std::string& n : names) wanted = wanted || n == w.name;
    if (wanted) Run(w, batch, online);
  }
  return 0;
}

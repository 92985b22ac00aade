// Times BuildMap, the tool's hot path, against a plain scalar nearest-unit
// loop on the same table, side by side in one run, and checks that every
// row's winner agrees.
//
//   map_bench            workloads S, M (uniform and clustered) and L
//   map_bench S M        only the named ones
//   map_bench --isa=avx2 M   with a chosen instruction set (generic, avx2,
//                            avx512) instead of the best the machine has
//
// Workloads (uniform random data in [0, 1) from a fixed seed):
//   S   10,000 rows x 16 inputs on a 20 x 20 map
//   M  100,000 rows x 64 inputs on a 40 x 40 map
//      M-clustered: the rows in 40 tight clusters, and the units spread over
//      the clusters as a trained map's would be, neighbours near each other

//   L 1,000,000 rows x 32 inputs on a 30 x 30 map

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Codebook.h"
#include "KohonenNetwork.h"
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

// The reference: the plain loop over the map's codebook for every row.
std::vector<int> ReferenceWinners(Data& table, const TKohonenNetwork& map) {
  const TCodebook codebook = TCodebook::ReadWeights(map);
  std::vector<double> row(codebook.Inputs());
  std::vector<int> winners(table.GetNumRows());
  for (int r = 0; r < table.GetNumRows(); ++r) {
    table.GetInputRow(r, row.data());
    winners[r] = codebook.Winner(row.data());
  }
  return winners;
}

void Run(const Workload& w) {
  std::mt19937_64 gen(20261215);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.02);
  const int dims[] = {w.side, w.side};
  TKohonenNetwork map(w.inputs, 2, dims);
  const int units = w.side * w.side;
  constexpr int kClusters = 40;
  std::vector<std::vector<double>> centres(kClusters, std::vector<double>(w.inputs));
  for (auto& c : centres)
    for (double& v : c) v = uniform(gen);
  std::normal_distribution<double> spread(0.0, 0.05);
  TCodebook codebook(w.inputs, units, {});
  for (int i = 0; i < units; ++i) {
    double* unit = codebook.Unit(i);
    for (int j = 0; j < w.inputs; ++j)
      unit[j] = w.clustered ? centres[i * kClusters / units][j] + spread(gen) : uniform(gen);
  }
  codebook.Store(map);
  Data table(w.rows, w.inputs, 0, true);
  std::vector<double> row(w.inputs);
  std::vector<TLabelList> labels;
  for (int k = 0; k < kClusters; ++k) labels.emplace_back(("class" + std::to_string(k)).c_str(), 1.0);
  for (int r = 0; r < w.rows; ++r) {
    const int k = static_cast<int>(gen() % kClusters);
    for (int j = 0; j < w.inputs; ++j) row[j] = w.clustered ? centres[k][j] + noise(gen) : uniform(gen);
    table.AppendRow(row.data(), nullptr, &labels[k]);
  }

  auto start = std::chrono::steady_clock::now();
  std::unique_ptr<Data> built(map.BuildMap(&table, nullptr));
  const double fast = Seconds(start);

  start = std::chrono::steady_clock::now();
  const std::vector<int> reference = ReferenceWinners(table, map);
  const double plain = Seconds(start);

  std::unique_ptr<Data> classified(map.Classify(&table, nullptr));
  long disagree = 0;
  for (int r = 0; r < w.rows; ++r) {
    double c0 = 0.0, c1 = 0.0;
    classified->GetOutputDatum(r, 0, c0);
    classified->GetOutputDatum(r, 1, c1);
    if (static_cast<int>(c0) * w.side + static_cast<int>(c1) != reference[r]) ++disagree;
  }
  std::printf("%-12s %9d x %-3d %3dx%-3d  BuildMap %8.3f s  reference %8.3f s  ratio %6.2fx  %s\n",
              w.name, w.rows, w.inputs, w.side, w.side, fast, plain, plain / fast,
              disagree == 0 ? "every winner agrees" : "WINNERS DIFFER");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const Workload all[] = {
      {"S", 10000, 16, 20, false},
      {"M", 100000, 64, 40, false},
      {"M-clustered", 100000, 64, 40, true},
      {"L", 1000000, 32, 30, false},
  };
  const struct {
    const char* option;
    TWinnerSearch::TIsa isa;
    const char* name;
  } isas[] = {{"--isa=generic", TWinnerSearch::TIsa::Generic, "generic"},
              {"--isa=avx2", TWinnerSearch::TIsa::Avx2, "AVX2"},
              {"--isa=avx512", TWinnerSearch::TIsa::Avx512, "AVX-512"}};
  std::vector<const char*> names;
  for (int a = 1; a < argc; ++a) {
    bool isOption = false;
    for (const auto& i : isas) {
      if (std::strcmp(argv[a], i.option) != 0) continue;
      isOption = true;
      if (!TWinnerSearch::Supported(i.isa)) {
        std::fprintf(stderr, "map_bench: this machine has no %s\n", i.name);
        return 1;
      }
      TWinnerSearch::UseIsa(i.isa);
    }
    if (!isOption) names.push_back(argv[a]);
  }
  const char* isa = "generic";
  for (const auto& i : isas)
    if (TWinnerSearch::ActiveIsa() == i.isa) isa = i.name;
  std::printf("winner search: %s, one thread\n", isa);
  for (const Workload& w : all) {
    bool wanted = names.empty();
    for (const char* name : names) wanted = wanted || std::strncmp(name, w.name, std::strlen(name)) == 0;
    if (wanted) Run(w);
  }
  return 0;
}

// Tessel end to end on big label files: the tool given on the command line
// with TESSEL_THREADS=1 and =2, next to an earlier build of the tool when one
// is given, each run in a process of its own for its wall time and peak
// resident memory; every map file compared byte for byte with the first.
// Then the reading alone, in MB/s per core, with one and two threads.
//
//   tessel_bench [--keep] TESSEL [EARLIER_TESSEL] [rows] [folder]
//       (defaults: 1000000 rows, the temp folder; --keep leaves the files
//       there, but for 4 x L)
//
// Files: L (rows x 32 inputs, ten labels, a 30 x 30 map), 4 x L for memory
// only, narrow rows (rows / 5 x 2 inputs), and rows / 10 x 4 inputs labelled
// once by row ("id123") and once by one shared label.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "DataSetRows.h"
#include "DataSetWriter.h"
#include "KohonenNetwork.h"
#include "ParseTools.h"

extern char** environ;

namespace {

// Reading alone: every row of the file through TDataSetRows.
double ReadSeconds(const std::string& path, int threads) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto rows = TDataSetRows::Open(path.c_str(), threads);
    TDataSetRows::TBlock block;
    while (rows->Next(block)) {
    }
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // --keep leaves the files in the folder, to profile the tool on them.
  const bool keep = argc > 1 && std::strcmp(argv[1], "--keep") == 0;
  if (keep) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "Usage: tessel_bench [--keep] TESSEL [EARLIER_TESSEL] [rows] [folder]\n");
    return 1;
  }
  const std::string tessel = argv[1];
  int next = 2;
  std::string earlier;
  if (argc > next && !std::isdigit(static_cast<unsigned char>(argv[next][0])))
    earlier = argv[next++];
  const long long rows = argc > next ? std::atoll(argv[next++]) : 1000000;
  const std::filesystem::path folder =
      argc > next ? argv[next] : std::filesystem::temp_directory_path();
  const auto at = [&folder](const char* name) { return (folder / name).string(); };

  const char* const classes[] = {"setosa", "versicolor", "virginica", "red",    "green",
                                 "blue",   "cyan",       "magenta",   "yellow", "black"};
  WriteMap(at("bench_l.wts"), 32, 30);
  WriteMap(at("bench_2.wts"), 2, 30);
  WriteMap(at("bench_4.wts"), 4, 30);
  WriteLabelFile(at("bench_l.dat"), rows, 32,
                 [&](long long r) { return std::string(classes[r % 10]); });
  WriteLabelFile(at("bench_narrow.dat"), rows / 5, 2,
                 [&](long long r) { return std::string(classes[r % 10]); });
  WriteLabelFile(at("bench_ids.dat"), rows * 3 / 10, 4,
                 [](long long r) { return "id" + std::to_string(r); });
  WriteLabelFile(at("bench_shared.dat"), rows * 3 / 10, 4,
                 [](long long) { return std::string("all"); });

  struct TFile {
    const char* name;
    std::string map, labels;
  };
  const TFile files[] = {{"L", at("bench_l.wts"), at("bench_l.dat")},
                         {"narrow", at("bench_2.wts"), at("bench_narrow.dat")},
                         {"own label per row", at("bench_4.wts"), at("bench_ids.dat")},
                         {"one shared label", at("bench_4.wts"), at("bench_shared.dat")}};
  std::printf("%-18s %8s %-22s %9s %9s %10s %s\n", "file", "MB", "tool", "seconds", "MB/s",
              "max RSS", "map");
  for (const TFile& f : files) {
    const std::string reference = at("bench_reference.map");
    const std::string out = at("bench_out.map");
    std::string first;
    struct TTool {
      std::string exe;
      int threads;
      std::string name;
    };
    std::vector<TTool> tools;
    if (!earlier.empty()) tools.push_back({earlier, 1, "earlier, 1 thread"});
    tools.push_back({tessel, 1, "now, 1 thread"});
    tools.push_back({tessel, 2, "now, 2 threads"});
    for (const TTool& t : tools) {
      const TRunResult r = Run(t.exe, {f.map, f.labels, out}, t.threads);
      const std::string map = FileText(out);
      if (first.empty()) first = map;
      std::printf("%-18s %8.1f %-22s %9.3f %9.1f %7.1f MB %s\n", f.name, FileMb(f.labels),
                  t.name.c_str(), r.seconds, FileMb(f.labels) / r.seconds, r.peakMb,
                  r.status != 0  ? "FAILED"
                  : map == first ? "same bytes"
                                 : "DIFFERENT");
    }
  }

  std::printf("\nreading alone (TDataSetRows), MB/s per core\n");
  for (const TFile& f : {files[0], files[1]}) {
    const double one = ReadSeconds(f.labels, 1), two = ReadSeconds(f.labels, 2);
    std::printf("%-18s 1 thread %8.1f MB/s   2 threads %8.1f MB/s (%8.1f per core)\n", f.name,
                FileMb(f.labels) / one, FileMb(f.labels) / two, FileMb(f.labels) / two / 2);
  }

  WriteLabelFile(at("bench_4l.dat"), 4 * rows, 32,
                 [&](long long r) { return std::string(classes[r % 10]); });
  const TRunResult big =
      RunOnce(tessel, {at("bench_l.wts"), at("bench_4l.dat"), at("bench_out.map")}, 2);
  std::printf("\n4 x L (%.0f MB), now, 2 threads: %.3f s, max RSS %.1f MB%s\n",
              FileMb(at("bench_4l.dat")), big.seconds, big.peakMb,
              big.status != 0 ? " FAILED" : "");
  if (!earlier.empty()) {
    const TRunResult old =
        RunOnce(earlier, {at("bench_l.wts"), at("bench_4l.dat"), at("bench_out.map")}, 1);
    std::printf("4 x L, earlier, 1 thread: %.3f s, max RSS %.1f MB%s\n", old.seconds, old.peakMb,
                old.status != 0 ? " FAILED" : "");
  }
  for (const char* name :
       {"bench_l.wts", "bench_2.wts", "bench_4.wts", "bench_l.dat", "bench_narrow.dat",
        "bench_ids.dat", "bench_shared.dat", "bench_4l.dat", "bench_out.map"})
    if (!keep || std::strcmp(name, "bench_4l.dat") == 0) std::remove(at(name).c_str());
  return 0;
}

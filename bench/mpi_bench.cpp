// TesselMPI against Tessel on workload L: Tessel with TESSEL_THREADS=1 and
// =2, and TesselMPI on K = 1 to 4 ranks of one thread each (mpirun -q
// --oversubscribe), each the median of three runs in a process of its own;
// every map file compared byte for byte with Tessel's. Throughput per rank
// (or per thread) is the label file's MB over the time and the ranks; the
// time of mpirun starting K ranks that do nothing (--version) is given
// beside it.
//
//   mpi_bench TESSEL TESSELMPI MPIRUN [rows] [folder]
//       (defaults: 1000000 rows, the temp folder)

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchFiles.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "Usage: mpi_bench TESSEL TESSELMPI MPIRUN [rows] [folder]\n");
    return 1;
  }
  const std::string tessel = argv[1];
  const std::string ranks = argv[2];
  const std::string mpirun = argv[3];
  const long long rows = argc > 4 ? std::atoll(argv[4]) : 1000000;
  const std::filesystem::path folder = argc > 5 ? argv[5] : std::filesystem::temp_directory_path();
  const auto at = [&folder](const char* name) { return (folder / name).string(); };

  const char* const classes[] = {"setosa", "versicolor", "virginica", "red",    "green",
                                 "blue",   "cyan",       "magenta",   "yellow", "black"};
  WriteMap(at("mpi_bench_l.wts"), 32, 30);
  WriteLabelFile(at("mpi_bench_l.dat"), rows, 32,
                 [&](long long r) { return std::string(classes[r % 10]); });
  const std::vector<std::string> files = {at("mpi_bench_l.wts"), at("mpi_bench_l.dat"),
                                          at("mpi_bench.map")};
  const double mb = FileMb(files[1]);

  std::printf("L: %lld rows x 32 inputs, %.1f MB, 30 x 30 map\n", rows, mb);
  std::printf("%-28s %9s %9s %14s %10s %s\n", "run", "seconds", "MB/s", "MB/s per rank", "max RSS",
              "map");
  std::string first;
  // Per rank: per thread for Tessel.
  const auto report = [&](const std::string& name, const TRunResult& r, int workers) {
    const std::string map = FileText(files[2]);
    if (first.empty()) first = map;
    std::printf("%-28s %9.3f %9.1f %14.1f %7.1f MB %s\n", name.c_str(), r.seconds, mb / r.seconds,
                mb / r.seconds / workers, r.peakMb,
                r.status != 0  ? "FAILED"
                : map == first ? "same bytes"
                               : "DIFFERENT");
  };
  for (const int threads : {1, 2})
    report("Tessel, " + std::to_string(threads) + " thread" + (threads > 1 ? "s" : ""),
           Run(tessel, files, threads), threads);
  for (const int k : {1, 2, 3, 4}) {
    std::vector<std::string> args = {"-q", "--oversubscribe"};
    if (getuid() == 0) args.push_back("--allow-run-as-root");
    args.insert(args.end(), {"-n", std::to_string(k), ranks});
    args.insert(args.end(), files.begin(), files.end());
    // max RSS is the largest process's: one rank's, or the launcher's.
    report("TesselMPI, " + std::to_string(k) + " rank" + (k > 1 ? "s" : "") + " x 1 thread",
           Run(mpirun, args, 1), k);
    // What starting K ranks costs by itself, for the time of the mapping.
    std::string launch = mpirun;
    for (std::size_t i = 0; i + files.size() < args.size(); ++i) launch += " " + args[i];
    std::printf("%-28s %9.3f\n", ("  launch alone, " + std::to_string(k)).c_str(),
                Run("/bin/sh", {"-c", launch + " --version > /dev/null"}, 1).seconds);
  }
  for (const auto& f : files) std::filesystem::remove(f);
  return 0;
}

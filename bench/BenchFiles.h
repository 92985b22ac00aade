/*
 * Times child processes and generates their input from a fixed-seed sequence. Run calls RunOnce
 * three times; RunOnce passes the thread count through the environment, spawns the program and
 * collects its wall time, peak memory and exit status. WriteLabelFile and WriteMap both take their
 * numbers from Draw, which advances one shared state, so the contents of a file depend on which
 * files were written before it.
 */
#ifndef TESSEL_BENCH_BENCHFILES_H
#define TESSEL_BENCH_BENCHFILES_H

// What the benchmarks that run the tools share: timed runs of a program in
// a process of its own, and the big label files and maps they run on.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataSetWriter.h"
#include "KohonenNetwork.h"
#include "ParseTools.h"

extern char** environ;

struct TRunResult {
  double seconds = 0;
  double peakMb = 0;
  // Stays -1 when the program could not be started or was ended by a signal.
  int status = -1;
};

// One run of `exe` with TESSEL_THREADS=`threads`.
inline TRunResult RunOnce(const std::string& exe, const std::vector<std::string>& args,
                          int threads) {
  // Set in this process too, and it stays set after the return; the child inherits it through
  // environ.
  setenv("TESSEL_THREADS", std::to_string(threads).c_str(), 1);
  std::vector<std::string> words{exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change until the spawn is done.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  TRunResult result;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return result;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives ru_maxrss in kB, so this MB is 1024 kB, while FileMb counts 1e6 bytes.
  result.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The median of three runs.
inline TRunResult Run(const std::string& exe, const std::vector<std::string>& args, int threads) {
  std::vector<TRunResult> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(RunOnce(exe, args, threads));
  std::sort(runs.begin(), runs.end(),
            [](const TRunResult& a, const TRunResult& b) { return a.seconds < b.seconds; });
  // Peak memory and status come from the run with the middle time, not from medians of their own.
  return runs[1];
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline double FileMb(const std::string& path) {
  return static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

inline std::uint32_t state = 12345;
inline double Draw() {
  // Unsigned arithmetic wraps at 2^32. Dropping the low 8 bits leaves 24, and dividing by 2^24
  // gives [0, 1): the first draw is 13884438 / 16777216, about 0.8276.
  state = state * 1103515245u + 12345u;
  return static_cast<double>(state >> 8) / 16777216.0;
}

// A label file of `rows` rows of `inputs` values; `label(r)` names row r.
template <class Label>
inline void WriteLabelFile(const std::string& path, long long rows, int inputs, Label label) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  std::fprintf(out.get(),
               "[DataSet]\n[Rows = %lld]\n[Inputs = %d]\n[ExpectedOutputs = Labels]\n"
               "[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n",
               rows, inputs);
  std::string text;
  std::vector<double> row(static_cast<std::size_t>(inputs));
  for (long long r = 0; r < rows; ++r) {
    // Six decimals, as measurements mostly have: L comes to about 300 MB.
    for (double& v : row) v = std::round(Draw() * 1e6) / 1e6;
    const TLabelList list(label(r).c_str(), 1.0);
    TDataSetWriter::AppendRow(text, row.data(), inputs, &list);
    // Writing out past 1 MiB keeps memory flat however many rows there are.
    if (text.size() > (1 << 20)) {
      std::fwrite(text.data(), 1, text.size(), out.get());
      text.clear();
    }
  }
  text += "[~Data]\n\n[~DataSet]\n";
  std::fwrite(text.data(), 1, text.size(), out.get());
}

// Writes a side x side map with weights in [0, 1/3).
inline void WriteMap(const std::string& path, int inputs, int side) {
  const int grid[] = {side, side};
  TKohonenNetwork map(inputs, 2, grid);
  for (int i = 0; i < side * side; ++i)
    for (int j = 0; j < inputs; ++j) *map.priv_conns_index[2][1]->GetWeightPtr(j, i) = Draw() / 3.0;
  FileTools().SaveNetwork(path.c_str(), &map);
}

#endif

// Reading and writing a big labelled data set, next to the plain C loops that
// convert the same numbers: strtod over an in-memory copy of the file for
// reading, snprintf("%.15g") into memory for writing.
//
//   dataset_bench [rows] [inputs] [file]     (defaults: 100000 64 in the temp folder)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Filer.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* what, double seconds, double bytes) {
  std::printf("%-34s %8.3f s  %8.1f MB/s\n", what, seconds, bytes / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int inputs = argc > 2 ? std::atoi(argv[2]) : 64;
  const std::string path =
      argc > 3 ? argv[3] : (std::filesystem::temp_directory_path() / "tessel_bench.dat").string();

  // Values with full 15-digit mantissas, spread over several magnitudes, and
  // one or two labels per row.
  Data table(rows, inputs, 0, true);
  {
    std::vector<double> values(static_cast<std::size_t>(inputs));
    std::uint32_t state = 1;
    const char* words[] = {"cat", "dog", "bird", "fish", "horse"};
    for (int r = 0; r < rows; ++r) {
      for (double& v : values) {
        state = state * 22695477u + 1u;
        v = (static_cast<double>(state) / 4294967296.0 - 0.5) * (r % 3 == 0 ? 1e3 : 1.0) / 7.0;
      }
      TLabelList list(words[r % 5], 1.0);
      if (r % 4 == 0) list.AddLabel(words[(r + 2) % 5], 0.5);
      table.AppendRow(values.data(), nullptr, &list);
    }
  }

  FileTools tools;
  auto start = std::chrono::steady_clock::now();
  if (tools.SaveDataSets(path.c_str(), &table, nullptr) != SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const double saveSeconds = Seconds(start);

  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const double bytes = static_cast<double>(text.size());
  std::printf("%d rows x %d inputs with labels: %.1f MB\n\n", rows, inputs, bytes / 1e6);

  // Writing: the same numbers through snprintf into memory.
  start = std::chrono::steady_clock::now();
  std::string written;
  written.reserve(text.size());
  char number[32];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < inputs; ++c) {
      double v;
      table.GetInputDatum(r, c, v);
      const int n = std::snprintf(number, sizeof number, "%.15g ", v);
      written.append(number, static_cast<std::size_t>(n));
    }
    written += '\n';
  }
  const double printfSeconds = Seconds(start);

  // Reading: strtod over the rows of the in-memory copy, labels skipped.
  start = std::chrono::steady_clock::now();
  double sum = 0.0;
  const char* p = text.c_str() + text.find("[Data]") + 6;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < inputs; ++c) {
      char* end;
      sum += std::strtod(p, &end);
      p = end;
    }
    while (*p != '\n') ++p;
  }
  const double strtodSeconds = Seconds(start);

  start = std::chrono::steady_clock::now();
  Data* loaded = nullptr;
  const int code = tools.LoadDataSet(path.c_str(), &loaded);
  const double loadSeconds = Seconds(start);
  std::unique_ptr<Data> owned(loaded);
  if (code != SUCCESS || loaded == nullptr || loaded->GetNumDataRows() != rows) {
    std::fprintf(stderr, "LoadDataSet failed: %d\n", code);
    return 1;
  }

  Report("LoadDataSet", loadSeconds, bytes);
  Report("strtod loop over memory", strtodSeconds, bytes);
  Report("SaveDataSets", saveSeconds, bytes);
  Report("snprintf(\"%.15g\") loop into memory", printfSeconds, bytes);
  std::printf("\n(checksum %g, %zu bytes formatted)\n", sum, written.size());
  std::remove(path.c_str());
  return 0;
}

// Converting a big CSV file to a data set file, next to LoadDataSet reading
// the file that results, in MB/s of each one's input; and the conversion's
// peak memory for the given rows and for four times as many, which must not
// grow with the rows (the conversion streams; the data set reader does not).
//
//   convert_bench [rows] [inputs] [folder]   (defaults: 1000000 32 the temp folder)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "CsvFile.h"
#include "DataSetStream.h"
#include "Filer.h"
#include "NumberText.h"
#include "RowSource.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double FileBytes(const std::string& path) {
  return static_cast<double>(std::filesystem::file_size(path));
}

// Values of 15 to 17 significant digits over several magnitudes, and a
// label column of five words; written a line at a time.
void WriteCsvFile(const std::string& path, long long rows, int inputs) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  std::string line;
  for (int i = 0; i < inputs; ++i) line += "x" + std::to_string(i + 1) + ",";
  line += "species\n";
  std::fputs(line.c_str(), out.get());
  const char* words[] = {"setosa", "versicolor", "virginica", "iris five", "other"};
  std::uint32_t state = 1;
  for (long long r = 0; r < rows; ++r) {
    line.clear();
    for (int i = 0; i < inputs; ++i) {
      state = state * 22695477u + 1u;
      AppendNumber(
          line, (static_cast<double>(state) / 4294967296.0 - 0.5) * (r % 3 == 0 ? 1e3 : 1.0) / 7.0);
      line += ',';
    }
    line += words[r % 5];
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out.get());
  }
}

void Convert(const std::string& csv, const std::string& dat) {
  TCsvSource source(OpenFileInput(csv), {});
  WriteDataSetFile(source, dat);
}

// Runs the conversion in a new process of this program, which reports its
// own peak resident memory (VmHWM: that of its own address space, so nothing
// this process holds, nor what it held before the exec, is counted), in MB.
double ConvertedPeakMb(const char* self, const std::string& csv, const std::string& dat) {
  const std::string command = std::string("'") + self + "' --convert '" + csv + "' '" + dat + "'";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> child(popen(command.c_str(), "r"), pclose);
  if (!child) return -1;
  char line[256] = {};
  if (std::fgets(line, sizeof line, child.get()) == nullptr) return -1;
  return std::strtod(line, nullptr) / 1024.0;
}

// VmHWM of this process in kB.
long PeakKb() {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> status(std::fopen("/proc/self/status", "r"),
                                                         std::fclose);
  char line[256];
  while (status && std::fgets(line, sizeof line, status.get()) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) return std::strtol(line + 6, nullptr, 10);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--convert") {
    try {
      Convert(argv[2], argv[3]);
    } catch (const TInterchangeError& e) {
      std::fprintf(stderr, "conversion failed: %s\n", e.message.c_str());
      return 1;
    }
    std::printf("%ld\n", PeakKb());
    return 0;
  }
  const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const int inputs = argc > 2 ? std::atoi(argv[2]) : 32;
  const std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
  const std::string csv = (folder / "tessel_convert_bench.csv").string();
  const std::string dat = (folder / "tessel_convert_bench.dat").string();

  WriteCsvFile(csv, rows, inputs);
  auto start = std::chrono::steady_clock::now();
  {
    TCsvSource source(OpenFileInput(csv), {});
    CountRows(source);
  }
  const double countSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  {
    TCsvSource source(OpenFileInput(csv), {});
    TRow row;
    while (source.Next(row)) {
    }
  }
  const double passSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  try {
    Convert(csv, dat);
  } catch (const TInterchangeError& e) {
    std::fprintf(stderr, "conversion failed: %s\n", e.message.c_str());
    return 1;
  }
  const double convertSeconds = Seconds(start);
  const double convertRate = FileBytes(csv) / convertSeconds / 1e6;

  start = std::chrono::steady_clock::now();
  Data* table = nullptr;
  if (FileTools().LoadDataSet(dat.c_str(), &table) != SUCCESS) {
    std::fprintf(stderr, "cannot read %s\n", dat.c_str());
    return 1;
  }
  const double loadSeconds = Seconds(start);
  const int loaded = table->GetNumDataRows();
  delete table;
  const double loadRate = FileBytes(dat) / loadSeconds / 1e6;

  std::printf("%lld rows x %d inputs and a label column\n", rows, inputs);
  std::printf("%-34s %8.3f s  %8.1f MB/s of CSV (%.0f MB)\n", "CSV -> data set file",
              convertSeconds, convertRate, FileBytes(csv) / 1e6);
  std::printf("%-34s %8.3f s  %8.1f MB/s of CSV\n", "  counting the rows", countSeconds,
              FileBytes(csv) / countSeconds / 1e6);
  std::printf("%-34s %8.3f s  %8.1f MB/s of CSV\n", "  reading the rows", passSeconds,
              FileBytes(csv) / passSeconds / 1e6);
  std::printf("%-34s %8.3f s  %8.1f MB/s of data set (%.0f MB, %d rows)\n",
              "LoadDataSet of the result", loadSeconds, loadRate, FileBytes(dat) / 1e6, loaded);
  std::printf("%-34s %8.2f\n", "conversion / LoadDataSet MB/s", convertRate / loadRate);

  const double peak1 = ConvertedPeakMb(argv[0], csv, dat);
  WriteCsvFile(csv, 4 * rows, inputs);
  const double peak4 = ConvertedPeakMb(argv[0], csv, dat);
  std::printf("%-34s %8.1f MB for %lld rows, %8.1f MB for %lld rows\n",
              "conversion peak resident memory", peak1, rows, peak4, 4 * rows);
  std::remove(csv.c_str());
  std::remove(dat.c_str());
  return 0;
}

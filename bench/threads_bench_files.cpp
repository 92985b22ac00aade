// The label files bench/threads_bench runs the tools on:
//
//   threads_bench_files PATH ROWS INPUTS SEED [COMMENT_BYTES]
//
// writes a label file of ROWS rows of INPUTS values uniform in [0, 1) (six
// decimals), labelled "c0" to "c9" in turn, from the generator started at
// SEED. With COMMENT_BYTES, the data section opens with one nested comment
// of that many bytes or a little less: "/*" on M lines, then "*/" on M
// lines. A reader that guesses a chunk starts outside a comment guesses
// wrong for every chunk inside it, which is what the benchmark measures.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "DataSetWriter.h"
#include "Label.h"

namespace {

using TFileHolder = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool Put(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Writes `lines` lines of `line` in pieces of about 1 MiB.
bool PutLines(std::FILE* out, const std::string& line, long long lines) {
  std::string piece;
  for (long long i = 0; i < lines; ++i) {
    piece += line;
    if (piece.size() > (1 << 20)) {
      if (!Put(out, piece)) return false;
      piece.clear();
    }
  }
  return Put(out, piece);
}

bool WriteFile(const char* path, long long rows, int inputs, long long commentBytes) {
  TFileHolder out(std::fopen(path, "wb"), std::fclose);
  if (!out) return false;
  char header[256];
  std::snprintf(header, sizeof header,
                "[DataSet]\n[Rows = %lld]\n[Inputs = %d]\n[ExpectedOutputs = Labels]\n"
                "[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n",
                rows, inputs);
  if (!Put(out.get(), header)) return false;
  const long long depth = commentBytes / 6;  // "/*\n" and "*/\n" per level
  if (!PutLines(out.get(), "/*\n", depth) || !PutLines(out.get(), "*/\n", depth)) return false;
  std::vector<TLabelList> labels;
  for (int i = 0; i < 10; ++i) labels.emplace_back(("c" + std::to_string(i)).c_str(), 1.0);
  std::string text;
  std::vector<double> row(static_cast<std::size_t>(inputs));
  for (long long r = 0; r < rows; ++r) {
    for (double& v : row) v = std::round(Draw() * 1e6) / 1e6;
    TDataSetWriter::AppendRow(text, row.data(), inputs, &labels[static_cast<std::size_t>(r % 10)]);
    if (text.size() > (1 << 20)) {
      if (!Put(out.get(), text)) return false;
      text.clear();
    }
  }
  text += "[~Data]\n\n[~DataSet]\n";
  return Put(out.get(), text) && std::fflush(out.get()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "Usage: threads_bench_files PATH ROWS INPUTS SEED [COMMENT_BYTES]\n");
    return 1;
  }
  const long long rows = std::atoll(argv[2]);
  const int inputs = std::atoi(argv[3]);
  state = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
  const long long commentBytes = argc == 6 ? std::atoll(argv[5]) : 0;
  if (rows < 1 || inputs < 1 || commentBytes < 0) {
    std::fprintf(stderr, "threads_bench_files: ROWS and INPUTS must be positive\n");
    return 1;
  }
  if (!WriteFile(argv[1], rows, inputs, commentBytes)) {
    std::fprintf(stderr, "threads_bench_files: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

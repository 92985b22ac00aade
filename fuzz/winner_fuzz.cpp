// Fuzz target for the nearest-unit search: a codebook and rows built from the
// input, searched on every instruction set this machine has, one row at a
// time and in batches, must give exactly the plain loop's winners. Values mix
// raw bit patterns (NaN, infinities, subnormals, huge numbers) with small
// integers at scales that strain a single-precision screen: tiny, subnormal,
// far from zero, at and beyond the edge of its range. Cycling through short
// inputs gives duplicated units and rows on top of units.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "WinnerSearch.h"

namespace {

class TValues {
 public:
  TValues(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next value; the input is read round and round.
  double Next() {
    if (size_ == 0) return 0.0;
    const std::uint8_t mode = Byte();
    if (mode < 64) {
      std::uint8_t bits[8];
      for (std::uint8_t& b : bits) b = Byte();
      double raw;
      std::memcpy(&raw, bits, sizeof raw);
      return raw;
    }
    static const double kScales[] = {1.0, 1.0e-3, 1.0e-30, 1.0e-42, 1.0e-310, 1.0e6, 1.0e12, 1.0e13};
    const int whole = static_cast<std::int16_t>(Byte() | (Byte() << 8));
    const double offset = (mode & 0x10) ? 3.0e9 : 0.0;
    return offset + whole * kScales[mode & 7];
  }

 private:
  std::uint8_t Byte() {
    const std::uint8_t b = data_[at_];
    at_ = (at_ + 1) % size_;
    return b;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void Require(bool ok, const char* what, int row) {
  if (ok) return;
  std::fprintf(stderr, "winner_fuzz: %s (row %d)\n", what, row);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int inputs = 1 + data[0] % 70;
  const int units = 1 + data[1] % 120;
  const int rows = 1 + data[2] % 40;
  TValues values(data + 3, size - 3);
  std::vector<double> weights(static_cast<std::size_t>(inputs) * units);
  for (double& w : weights) w = values.Next();
  std::vector<double> table(static_cast<std::size_t>(inputs) * rows);
  for (double& x : table) x = values.Next();

  const TCodebook codebook(inputs, units, weights);
  std::vector<const double*> pointers;
  std::vector<int> expected;
  for (int r = 0; r < rows; ++r) {
    pointers.push_back(table.data() + static_cast<std::size_t>(r) * inputs);
    expected.push_back(codebook.Winner(pointers.back()));
  }
  const TWinnerSearch::TIsa saved = TWinnerSearch::ActiveIsa();
  for (TWinnerSearch::TIsa isa : {TWinnerSearch::TIsa::Generic, TWinnerSearch::TIsa::Avx2,
                                  TWinnerSearch::TIsa::Avx512}) {
    if (!TWinnerSearch::Supported(isa)) continue;
    TWinnerSearch::UseIsa(isa);
    const TWinnerSearch search(codebook);
    std::vector<int> got(rows, -2);
    search.FindMany(pointers.data(), rows, -1, got.data());
    for (int r = 0; r < rows; ++r) {
      Require(got[r] == expected[r], "a batch's winner differs from the plain loop's", r);
      Require(search.Find(pointers[r], r % units) == expected[r],
              "a single row's winner differs from the plain loop's", r);
    }
  }
  TWinnerSearch::UseIsa(saved);
  return 0;
}

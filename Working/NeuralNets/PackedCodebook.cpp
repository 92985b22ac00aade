#include "PackedCodebook.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "WinnerKernel.h"

TPackedCodebook::TPackedCodebook(const TCodebook& codebook)
    : inputs_(std::max(0, codebook.Inputs())), units_(std::max(0, codebook.Units())) {
  const int groups = (units_ + kGroup - 1) / kGroup;
  // Lanes past the last unit hold the search's padding and are never pulled.
  panels_.assign(static_cast<std::size_t>(groups) * inputs_ * kGroup, kPadWeight);
  pullWeights_.assign(static_cast<std::size_t>(groups) * kGroup, 0.0);
  for (int i = 0; i < units_; ++i) {
    double* group = GroupOf(i);
    for (int j = 0; j < inputs_; ++j) {
      const double w = codebook.Unit(i)[j];
      group[static_cast<std::size_t>(j) * kGroup] = w;
      allFinite_ = allFinite_ && std::isfinite(w);
    }
  }
}

std::size_t TPackedCodebook::GroupOffset(int unit) const {
  return static_cast<std::size_t>(unit / kGroup) * inputs_ * kGroup + unit % kGroup;
}

int TPackedCodebook::PlainWinner(const double* row) const {
  double best = kFarAway;
  int winner = -1;
  for (int i = 0; i < units_; ++i) {
    const double* w = GroupOf(i);
    double d = 0.0;
    for (int j = 0; j < inputs_; ++j) {
      const double diff = row[j] - w[static_cast<std::size_t>(j) * kGroup];
      d += diff * diff;
    }
    if (Nearer(d, best)) {
      best = d;
      winner = i;
    }
  }
  return winner;
}

namespace {

// By the bits, so that the loop runs in vector lanes without a branch.
bool AllFinite(const double* row, int n) {
  constexpr std::uint64_t kExponent = 0x7ff0000000000000u;  // all ones: infinite or NaN
  std::uint64_t bad = 0;
  for (int j = 0; j < n; ++j) {
    std::uint64_t bits;
    std::memcpy(&bits, row + j, sizeof bits);
    bad |= static_cast<std::uint64_t>((bits & kExponent) == kExponent);
  }
  return bad == 0;
}

}  // namespace

int TPackedCodebook::Winner(const double* row, int hint) const {
  if (!allFinite_ || inputs_ == 0 || !AllFinite(row, inputs_)) return PlainWinner(row);
  const TSearchArgs args{panels_.data(), nullptr, inputs_, units_};
  int winner = -1;
  ActiveSearch().packedOne(args, &row, hint, &winner);
  return winner;
}

void TPackedCodebook::Pull(const double* row, double rate, const double* neighbourhood) {
  std::copy_n(neighbourhood, units_, pullWeights_.begin());
  const TPullArgs args{panels_.data(), row, pullWeights_.data(), rate, inputs_, units_};
  if (!ActiveSearch().pull(args)) allFinite_ = false;
}

TCodebook TPackedCodebook::Unpack() const {
  std::vector<double> unitMajor(static_cast<std::size_t>(inputs_) * units_);
  for (int i = 0; i < units_; ++i)
    for (int j = 0; j < inputs_; ++j)
      unitMajor[static_cast<std::size_t>(i) * inputs_ + j] =
          GroupOf(i)[static_cast<std::size_t>(j) * kGroup];
  return TCodebook(inputs_, units_, std::move(unitMajor));
}

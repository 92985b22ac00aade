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
    }
  }
  FindBound();
}

void TPackedCodebook::FindBound() {
  double largest = 0.0;
  bool finite = true;
  for (const double w : panels_) {
    finite = finite && std::isfinite(w);
    largest = std::max(largest, std::fabs(w));
  }
  allFinite_ = finite;
  bound_ = largest;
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

// Why a step may go unwatched. Take finite weights no larger than B, a row
// no larger than X, both at most 2^1020, and steps s = rate * h in [0, 1].
// Then d = fl(x - w) cannot overflow, |fl(s d) - s (x - w)| is within
// 3u s |x - w| (u = 2^-53) plus 2^-1074 for underflow, and w + s (x - w)
// lies between w and x. So |w + fl(s d)| <= M (1 + 6u) + 2^-1073 with
// M = max(B, X), and rounding it to a double adds at most a factor 1 + u:
// every new weight is finite and at most max(B, X) (1 + 2^-48) + 2^-1000,
// the bound kept for the next step. Anything else is watched, and the bound
// found afresh afterwards.
bool TPackedCodebook::Prepare(const double* row, double rate, const double* neighbourhood) {
  constexpr double kSafe = 0x1p1020;
  double least = 0.0, most = 0.0;
  for (int i = 0; i < units_; ++i) {
    const double h = neighbourhood[i];
    pullWeights_[i] = h;
    least = std::min(least, h);
    most = std::max(most, h);
  }
  double rowSize = 0.0;
  bool rowFinite = true;
  for (int j = 0; j < inputs_; ++j) {
    rowFinite = rowFinite && std::isfinite(row[j]);
    rowSize = std::max(rowSize, std::fabs(row[j]));
  }
  const bool known = allFinite_ && rowFinite && bound_ <= kSafe && rowSize <= kSafe &&
                     least >= 0.0 && rate >= 0.0 && rate * most <= 1.0;
  if (known) nextBound_ = std::max(bound_, rowSize) * (1.0 + 0x1p-48) + 0x1p-1000;
  return known;
}

void TPackedCodebook::Pull(const double* row, double rate, const double* neighbourhood) {
  const TPullArgs args{panels_.data(), row, pullWeights_.data(), rate, inputs_, units_};
  if (Prepare(row, rate, neighbourhood)) {
    ActiveSearch().pullUnwatched(args);
    bound_ = nextBound_;
    return;
  }
  if (!ActiveSearch().pull(args)) {
    allFinite_ = false;
    return;
  }
  if (allFinite_) FindBound();
}

int TPackedCodebook::PullThenWinner(const double* row, double rate, const double* neighbourhood,
                                    const double* next) {
  if (inputs_ > 0 && AllFinite(next, inputs_) && Prepare(row, rate, neighbourhood)) {
    const TPullArgs args{panels_.data(), row, pullWeights_.data(), rate, inputs_, units_};
    bound_ = nextBound_;
    return ActiveSearch().pullThenSearch(args, next);
  }
  Pull(row, rate, neighbourhood);
  return Winner(next);
}

TCodebook TPackedCodebook::Unpack() const {
  std::vector<double> unitMajor(static_cast<std::size_t>(inputs_) * units_);
  for (int i = 0; i < units_; ++i)
    for (int j = 0; j < inputs_; ++j)
      unitMajor[static_cast<std::size_t>(i) * inputs_ + j] =
          GroupOf(i)[static_cast<std::size_t>(j) * kGroup];
  return TCodebook(inputs_, units_, std::move(unitMajor));
}

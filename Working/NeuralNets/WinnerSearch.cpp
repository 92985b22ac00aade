#include "WinnerSearch.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Assertion.h"
#include "WinnerKernel.h"

// The kernels' one table decides for the search and for every other kernel.
bool TWinnerSearch::Supported(TIsa isa) { return KernelIsaSupported(isa); }

TWinnerSearch::TIsa TWinnerSearch::ActiveIsa() { return ActiveKernelIsa(); }

void TWinnerSearch::UseIsa(TIsa isa) { UseKernelIsa(isa); }

// Why the screened search gives the plain loop's winner.
//
// Write x for the row, w for a unit, c for the map's mean weights, X = x - c
// and Y = w - c (real numbers). The unit's true distance is
//   d = |X|^2 + |Y|^2 - 2 X.Y,
// and the plain loop's sum d^ of the rounded terms fl(fl(x - w)^2) is within
// a relative gamma(n + 3) (double rounding, u = 2^-53) of d, plus at most
// 2^-1074 for each term that underflows (no term overflows: |x - w| < 2^41).
//
// The screen rounds X and Y to single precision (u = 2^-24, values below
// 2^-126 off by up to 2^-150) and sums the products with single-precision
// multiply-adds in lane order. By the standard bound for dot products, that
// sum s is within (gamma(n) + 2.03 u) * sum |X_j Y_j| + 2^-150 * n *
// (max|X| + max|Y| + 1.01) * 1.01 of X.Y; and sum |X_j Y_j| <= (|X|^2 +
// |Y|^2) / 2. The squared norms N(x), N(w) are summed in double, within a
// relative gamma(n + 4) (u = 2^-53) of |X|^2 and |Y|^2. Hence
//   d >= N(x) + N(w) - 2 s - k0 (N(x) + N(w)) - t0
// with k0 just above gamma(n) + 2.03 u in single precision and t0 just above
// 2^-149 n (max|X| + max|Y| + 1.01). The screen uses twice those,
//   kappa = 2 (n + 3) 2^-24 / (1 - (n + 3) 2^-24) + 16 (n + 8) 2^-53
//   tau   = n (max|X| + max|Y| + 4) 2^-146,
// which also covers the double rounding in forming the bound and between d
// and d^ (each below (n + 8) 2^-53 of N(x) + N(w), and 2^-1074 absolutely).
// So the computed bound
//   L = (1 - kappa) (N(x) + N(w)) - tau - 2 s
// never exceeds d^. A unit whose L exceeds an exact distance already summed
// is strictly farther than that unit and cannot win; every other unit is
// summed exactly and offered under the plain loop's rule, ties to the lower
// index. The bound needs kappa well below 1 and no overflow in single
// precision: at most 2^20 inputs and every |X|, |Y| at most 2^40 (a product
// below 2^80, a sum below 2^100).
namespace {

constexpr int kScreenMaxInputs = 1 << 20;
constexpr double kScreenRange = 1099511627776.0;  // 2^40

}  // namespace

// Scratch for one block of rows. BuildMap asks for a block of rows at a time,
// so its buffers are left uninitialised: the search writes every value it
// reads.
struct TWinnerSearch::TScreenBlock {
  TScreenBlock(int inputs, int units)
      : centred(new float[static_cast<std::size_t>(kScreenRows) * inputs]),
        lower(new double[static_cast<std::size_t>(kScreenRows) * ScreenStride(units)]) {}

  std::unique_ptr<float[]> centred;  // kScreenRows rows of `inputs` values
  std::unique_ptr<double[]> lower;   // kScreenRows rows of ScreenStride(units)
  double q[kScreenRows] = {};
  const double* rows[kScreenRows] = {};
  const float* centredAt[kScreenRows] = {};  // each row centred, here or in TCentredRows
  int slot[kScreenRows] = {};                // where each row's winner goes
  int count = 0;
};

TWinnerSearch::TWinnerSearch(const TCodebook& codebook) : TWinnerSearch(codebook, nullptr) {}

TWinnerSearch::TWinnerSearch(const TCodebook& codebook, const TCentredRows& rows)
    : TWinnerSearch(codebook, &rows) {}

TWinnerSearch::TWinnerSearch(const TCodebook& codebook, const TCentredRows* rows)
    : codebook_(codebook),
      inputs_(codebook.Inputs()),
      units_(codebook.Units()),
      allFinite_(true),
      centredRows_(rows) {
  TS_ASSERT(rows == nullptr || rows->inputs_ == inputs_);
  const double* unitMajor = codebook_.UnitMajor();
  for (std::size_t k = 0; k < static_cast<std::size_t>(inputs_) * units_; ++k)
    allFinite_ = allFinite_ && std::isfinite(unitMajor[k]);
  if (allFinite_) BuildScreen(rows != nullptr ? rows->centre_ : MeanOf(codebook_));
}

std::vector<double> TWinnerSearch::MeanOf(const TCodebook& codebook) {
  const int n = codebook.Inputs();
  std::vector<double> centre(std::max(n, 0), 0.0);
  for (int i = 0; i < codebook.Units(); ++i)
    for (int j = 0; j < n; ++j) centre[j] += codebook.Unit(i)[j];
  for (double& c : centre) c /= codebook.Units();
  return centre;
}

namespace {

// One row less the centre into `centred`, its squared norm and its largest
// value; false when the screen cannot take it. Four running sums, so that
// the loop runs in vector lanes: the bound holds for the norm summed in any
// order.
bool Centre(const double* row, const double* centre, int n, float* centred, double& norm,
            double& largest) {
  double norm4[4] = {0.0, 0.0, 0.0, 0.0};
  double largest4[4] = {0.0, 0.0, 0.0, 0.0};
  bool inRange = true;
  const auto take = [&](int j, int k) {
    const double x = row[j] - centre[j];
    const double size = std::fabs(x);
    inRange &= size <= kScreenRange;  // false for NaN and infinity too
    largest4[k] = size > largest4[k] ? size : largest4[k];
    norm4[k] += x * x;
    centred[j] = static_cast<float>(x);
  };
  int j = 0;
  for (; j + 4 <= n; j += 4)
    for (int k = 0; k < 4; ++k) take(j + k, k);
  for (; j < n; ++j) take(j, 0);
  norm = (norm4[0] + norm4[1]) + (norm4[2] + norm4[3]);
  largest = std::max(std::max(largest4[0], largest4[1]), std::max(largest4[2], largest4[3]));
  return inRange;
}

}  // namespace

TWinnerSearch::TCentredRows::TCentredRows(const double* const* rows, int count, int inputs,
                                          std::vector<double> centre)
    : rows_(rows),
      inputs_(inputs),
      centre_(std::move(centre)),
      centred_(static_cast<std::size_t>(std::max(count, 0)) * std::max(inputs, 0)),
      norms_(std::max(count, 0)),
      largest_(std::max(count, 0)) {
  TS_ASSERT(static_cast<int>(centre_.size()) == inputs);
  for (int r = 0; r < count; ++r) {
    float* out = centred_.data() + static_cast<std::size_t>(r) * inputs;
    if (!Centre(rows[r], centre_.data(), inputs, out, norms_[r], largest_[r])) largest_[r] = -1.0;
  }
}

const double* TWinnerSearch::Panels() const {
  std::call_once(panelsBuilt_, [this] {
    const int groups = (units_ + kGroup - 1) / kGroup;
    panels_.assign(static_cast<std::size_t>(groups) * inputs_ * kGroup, kPadWeight);
    for (int i = 0; i < units_; ++i) {
      double* group = panels_.data() + static_cast<std::size_t>(i / kGroup) * inputs_ * kGroup;
      for (int j = 0; j < inputs_; ++j) group[j * kGroup + i % kGroup] = codebook_.Unit(i)[j];
    }
  });
  return panels_.data();
}

void TWinnerSearch::BuildScreen(std::vector<double> centre) {
  const int n = inputs_;
  if (n < 1 || n > kScreenMaxInputs || units_ < 1) return;

  const int stride = ScreenStride(units_);
  std::vector<float> panels(static_cast<std::size_t>(stride) * n, 0.0f);
  std::vector<double> norms(stride, __builtin_inf());
  double largest = 0.0;
  for (int i = 0; i < units_; ++i) {
    float* group = panels.data() + static_cast<std::size_t>(i / kScreenGroup) * n * kScreenGroup;
    double norm = 0.0;
    for (int j = 0; j < n; ++j) {
      const double y = codebook_.Unit(i)[j] - centre[j];
      if (!(std::fabs(y) <= kScreenRange)) return;
      largest = std::max(largest, std::fabs(y));
      norm += y * y;
      group[j * kScreenGroup + i % kScreenGroup] = static_cast<float>(y);
    }
    norms[i] = norm;
  }
  const double u = std::ldexp(1.0, -24);
  const double kappa =
      2.0 * (n + 3) * u / (1.0 - (n + 3) * u) + 16.0 * (n + 8) * std::ldexp(1.0, -53);
  centre_ = std::move(centre);
  screenPanels_ = std::move(panels);
  screenNorms_ = std::move(norms);
  maxCentred_ = largest;
  scale_ = 1.0 - kappa;
}

double TWinnerSearch::ScreenQ(double norm, double largest) const {
  const double slack = inputs_ * (largest + maxCentred_ + 4.0) * std::ldexp(1.0, -146);
  return scale_ * norm - slack;
}

bool TWinnerSearch::ScreenCanTake(const double* row, TScreenBlock& block) const {
  const int n = inputs_;
  float* centred = block.centred.get() + static_cast<std::size_t>(block.count) * n;
  double norm = 0.0, largest = 0.0;
  if (!Centre(row, centre_.data(), n, centred, norm, largest)) return false;
  block.q[block.count] = ScreenQ(norm, largest);
  block.rows[block.count] = row;
  block.centredAt[block.count] = centred;
  return true;
}

void TWinnerSearch::RunScreen(TScreenBlock& block, int* winners) const {
  const TKernels& kernels = ActiveKernels();
  const TScreenArgs args{screenPanels_.data(), screenNorms_.data(), codebook_.UnitMajor(),
                         inputs_, units_, scale_};
  const float* const* centred = block.centredAt;
  int found[kScreenRows];
  if (block.count == kScreenRows) {
    kernels.screenFour(args, TScreenRows{centred, block.q, block.rows, block.lower.get()}, found);
  } else {
    for (int r = 0; r < block.count; ++r) {
      const TScreenRows one{centred + r, block.q + r, block.rows + r, block.lower.get()};
      kernels.screenOne(args, one, found + r);
    }
  }
  for (int r = 0; r < block.count; ++r) winners[block.slot[r]] = found[r];
  block.count = 0;
}

// The packed search compares with < and ==, which only match the plain loop's
// !(d >= best) while no sum is NaN: finite weights and finite inputs give
// finite or infinite sums, never NaN. Without AVX2 there is no packed search:
// the plain loop is faster there.
bool TWinnerSearch::PackedCanTake(const double* row) const {
  if (!allFinite_ || inputs_ == 0 || ActiveKernels().one == nullptr) return false;
  for (int j = 0; j < inputs_; ++j) {
    if (!std::isfinite(row[j])) return false;
  }
  return true;
}

int TWinnerSearch::Find(const double* row, int hint) const {
  if (!screenPanels_.empty()) {
    TScreenBlock block(inputs_, units_);
    if (ScreenCanTake(row, block)) {
      int winner = -1;
      block.slot[block.count++] = 0;
      RunScreen(block, &winner);
      return winner;
    }
  }
  return FindUnscreened(row, hint);
}

int TWinnerSearch::FindUnscreened(const double* row, int hint) const {
  if (!PackedCanTake(row)) return codebook_.Winner(row);
  const TSearchArgs args{Panels(), codebook_.UnitMajor(), inputs_, units_};
  int winner = -1;
  ActiveKernels().one(args, &row, hint, &winner);
  return winner;
}

void TWinnerSearch::FindCentred(const TCentredRows& rows, int first, int count, int hint,
                                int* winners) const {
  TS_ASSERT(&rows == centredRows_);
  const int n = inputs_;
  TScreenBlock block(n, units_);
  for (int k = 0; k < count; ++k) {
    const int r = first + k;
    const double largest = rows.largest_[r];
    if (screenPanels_.empty() || largest < 0.0) {
      winners[k] = FindUnscreened(rows.rows_[r], hint);
      hint = winners[k];
      continue;
    }
    block.q[block.count] = ScreenQ(rows.norms_[r], largest);
    block.rows[block.count] = rows.rows_[r];
    block.centredAt[block.count] = rows.centred_.data() + static_cast<std::size_t>(r) * n;
    block.slot[block.count++] = k;
    if (block.count == kScreenRows) RunScreen(block, winners);
  }
  if (block.count > 0) RunScreen(block, winners);
}

void TWinnerSearch::FindMany(const double* const* rows, int count, int hint,
                             int* winners) const {
  if (!screenPanels_.empty()) {
    // Rows the screen takes go in blocks; any other row alone, as Find does.
    TScreenBlock block(inputs_, units_);
    for (int r = 0; r < count; ++r) {
      if (ScreenCanTake(rows[r], block)) {
        block.slot[block.count++] = r;
        if (block.count == kScreenRows) RunScreen(block, winners);
        continue;
      }
      winners[r] = FindUnscreened(rows[r], hint);
      hint = winners[r];
    }
    if (block.count > 0) RunScreen(block, winners);
    return;
  }
  const TKernels& kernels = ActiveKernels();
  int r = 0;
  while (r < count) {
    // Blocks of rows the packed search can take; any other row alone.
    int block = 0;
    while (block < 4 && r + block < count && PackedCanTake(rows[r + block])) ++block;
    if (block == 0) {
      winners[r] = codebook_.Winner(rows[r]);
      hint = winners[r];
      ++r;
      continue;
    }
    const TSearchArgs args{Panels(), codebook_.UnitMajor(), inputs_, units_};
    const TSearchFn search = block == 4 ? kernels.four : block >= 2 ? kernels.two : kernels.one;
    const int taken = block == 4 ? 4 : block >= 2 ? 2 : 1;
    search(args, rows + r, hint, winners + r);
    hint = winners[r + taken - 1];
    r += taken;
  }
}

#include "WinnerSearch.h"

#include <cmath>

#include "Assertion.h"
#include "WinnerKernel.h"

TS_DEFINE_SEARCH(GenericSearch, TPlainDiff)

namespace {

TSearchVariant VariantFor(TWinnerSearch::TIsa isa) {
#if defined(__x86_64__)
  if (isa == TWinnerSearch::TIsa::Avx512) return Avx512Search();
  if (isa == TWinnerSearch::TIsa::Avx2) return Avx2Search();
#endif
  static_cast<void>(isa);
  return GenericSearch();
}

TWinnerSearch::TIsa BestIsa() {
  if (TWinnerSearch::Supported(TWinnerSearch::TIsa::Avx512)) return TWinnerSearch::TIsa::Avx512;
  if (TWinnerSearch::Supported(TWinnerSearch::TIsa::Avx2)) return TWinnerSearch::TIsa::Avx2;
  return TWinnerSearch::TIsa::Generic;
}

struct TDispatch {
  TWinnerSearch::TIsa isa;
  TSearchVariant variant;
};

TDispatch& Dispatch() {
  static TDispatch dispatch{BestIsa(), VariantFor(BestIsa())};
  return dispatch;
}

}  // namespace

bool TWinnerSearch::Supported(TIsa isa) {
#if defined(__x86_64__)
  switch (isa) {
    case TIsa::Generic:
      return true;
    case TIsa::Avx2:
      return __builtin_cpu_supports("avx2");
    case TIsa::Avx512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return isa == TIsa::Generic;
#endif
}

TWinnerSearch::TIsa TWinnerSearch::ActiveIsa() { return Dispatch().isa; }

void TWinnerSearch::UseIsa(TIsa isa) {
  TS_ASSERT(Supported(isa));
  Dispatch() = TDispatch{isa, VariantFor(isa)};
}

TWinnerSearch::TWinnerSearch(int inputs, int units, const double* unitMajor)
    : inputs_(inputs < 0 ? 0 : inputs),
      units_(units < 0 ? 0 : units),
      allFinite_(true),
      unitMajor_(unitMajor, unitMajor + static_cast<std::size_t>(inputs_) * units_) {
  for (double w : unitMajor_) allFinite_ = allFinite_ && std::isfinite(w);
  if (!allFinite_) return;
  const int groups = (units_ + kGroup - 1) / kGroup;
  panels_.assign(static_cast<std::size_t>(groups) * inputs_ * kGroup, kPadWeight);
  for (int i = 0; i < units_; ++i) {
    double* group = panels_.data() + static_cast<std::size_t>(i / kGroup) * inputs_ * kGroup;
    for (int j = 0; j < inputs_; ++j)
      group[j * kGroup + i % kGroup] = unitMajor_[static_cast<std::size_t>(i) * inputs_ + j];
  }
}

int TWinnerSearch::FindPlain(int inputs, int units, const double* unitMajor, const double* row) {
  double best = kFarAway;
  int winner = -1;
  for (int i = 0; i < units; ++i) {
    const double d = Distance(row, unitMajor + static_cast<std::size_t>(i) * inputs, inputs);
    if (!(d >= best)) {
      best = d;
      winner = i;
    }
  }
  return winner;
}

// The packed search compares with < and ==, which only match the plain loop's
// !(d >= best) while no sum is NaN: finite weights and finite inputs give
// finite or infinite sums, never NaN.
bool TWinnerSearch::PackedCanTake(const double* row) const {
  if (!allFinite_ || inputs_ == 0) return false;
  for (int j = 0; j < inputs_; ++j) {
    if (!std::isfinite(row[j])) return false;
  }
  return true;
}

int TWinnerSearch::Find(const double* row, int hint) const {
  if (!PackedCanTake(row)) return FindPlain(inputs_, units_, unitMajor_.data(), row);
  const TSearchArgs args{panels_.data(), unitMajor_.data(), inputs_, units_};
  int winner = -1;
  Dispatch().variant.one(args, &row, hint, &winner);
  return winner;
}

void TWinnerSearch::FindMany(const double* const* rows, int count, int hint,
                             int* winners) const {
  const TSearchArgs args{panels_.data(), unitMajor_.data(), inputs_, units_};
  const TSearchVariant& variant = Dispatch().variant;
  int r = 0;
  while (r < count) {
    // Blocks of rows the packed search can take; any other row alone.
    int block = 0;
    while (block < 4 && r + block < count && PackedCanTake(rows[r + block])) ++block;
    if (block == 0) {
      winners[r] = FindPlain(inputs_, units_, unitMajor_.data(), rows[r]);
      hint = winners[r];
      ++r;
      continue;
    }
    const TSearchFn search = block == 4 ? variant.four : block >= 2 ? variant.two : variant.one;
    const int taken = block == 4 ? 4 : block >= 2 ? 2 : 1;
    search(args, rows + r, hint, winners + r);
    hint = winners[r + taken - 1];
    r += taken;
  }
}

#include "PackedCodebook.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Assertion.h"
#include "WinnerKernel.h"
#include "WorkerPool.h"

namespace {

// Codebooks smaller than this many weights are stepped on one thread, and
// no thread gets fewer groups of units than this: the hand-over would cost
// more than the share it saves.
constexpr long long kTeamWeights = 1 << 15;
constexpr int kTeamGroupsPerThread = 8;

}  // namespace

// The pool that shares the steps, the chooser that says whether to, and
// the step in progress, written before each round: the part each thread
// runs is made once, so that a step allocates nothing.
struct TPackedCodebook::TTeam {
  // A part's winner, on a cache line of its own: its thread writes it.
  struct alignas(64) TPart {
    double best = 0.0;
    int winner = -1;
  };

  TTeam(TPackedCodebook& owner, int threads, TShareChooser::TClock clock)
      : pool(threads), chooser(std::move(clock)), parts(static_cast<std::size_t>(pool.Threads())) {
    step = [this, &owner](int part) {
      TPart& mine = parts[static_cast<std::size_t>(part)];
      mine.winner =
          owner.StepPart(args, next, fill, part, static_cast<int>(parts.size()), &mine.best);
    };
  }

  TWorkerPool pool;
  TShareChooser chooser;
  std::vector<TPart> parts;  // one per thread of the pool
  std::function<void(int)> step;
  TPullArgs args{};
  const double* next = nullptr;
  const TNeighbourhoodFill* fill = nullptr;
};

TPackedCodebook::~TPackedCodebook() = default;

// No more threads than have groups enough each, and none for a codebook
// too small: helpers that could never share a step are not started.
void TPackedCodebook::UseThreads(int threads, TShareChooser::TClock clock) {
  team_.reset();
  const int groups = (units_ + kGroup - 1) / kGroup;
  threads = std::min(threads, groups / kTeamGroupsPerThread);
  if (threads <= 1 || static_cast<long long>(inputs_) * units_ < kTeamWeights) return;
  auto team = std::make_unique<TTeam>(*this, threads, std::move(clock));
  if (team->pool.Threads() > 1) team_ = std::move(team);
}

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
  ActiveKernels().packedOne(args, &row, hint, &winner);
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
bool TPackedCodebook::StepKnown(const double* row, double rate, double least, double most) {
  constexpr double kSafe = 0x1p1020;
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

bool TPackedCodebook::Prepare(const double* row, double rate, const double* neighbourhood) {
  double least = 0.0, most = 0.0;
  for (int i = 0; i < units_; ++i) {
    const double h = neighbourhood[i];
    pullWeights_[i] = h;
    least = std::min(least, h);
    most = std::max(most, h);
  }
  return StepKnown(row, rate, least, most);
}

void TPackedCodebook::Fill(const TNeighbourhoodFill& fill, int first, int last, int thread) {
  double* h = pullWeights_.data() + first;
  fill(first, last, thread, h);
  bool fillInZeroOne = true;
  for (int i = 0; i < last - first; ++i) fillInZeroOne &= (h[i] >= 0.0) & (h[i] <= 1.0);
  TS_ASSERT(fillInZeroOne);
}

void TPackedCodebook::Pull(const double* row, double rate, const double* neighbourhood) {
  const TPullArgs args{panels_.data(), row, pullWeights_.data(), rate, inputs_, units_};
  if (Prepare(row, rate, neighbourhood)) {
    ActiveKernels().pullUnwatched(args);
    bound_ = nextBound_;
    return;
  }
  if (!ActiveKernels().pull(args)) {
    allFinite_ = false;
    return;
  }
  if (allFinite_) FindBound();
}

int TPackedCodebook::PullThenWinner(const double* row, double rate, const double* neighbourhood,
                                    const double* next) {
  if (inputs_ > 0 && AllFinite(next, inputs_) && Prepare(row, rate, neighbourhood)) {
    bound_ = nextBound_;
    return SharedStep(row, rate, next, nullptr);
  }
  Pull(row, rate, neighbourhood);
  return Winner(next);
}

int TPackedCodebook::PullThenWinner(const double* row, double rate, const TNeighbourhoodFill& fill,
                                    const double* next) {
  if (inputs_ > 0 && AllFinite(next, inputs_) && StepKnown(row, rate, 0.0, 1.0)) {
    bound_ = nextBound_;
    return SharedStep(row, rate, next, &fill);
  }
  Fill(fill, 0, units_, 0);
  Pull(row, rate, pullWeights_.data());
  return Winner(next);
}

int TPackedCodebook::StepPart(const TPullArgs& args, const double* next,
                              const TNeighbourhoodFill* fill, int part, int parts, double* best) {
  const int groups = (units_ + kGroup - 1) / kGroup;
  const int firstGroup = static_cast<int>(static_cast<long long>(groups) * part / parts);
  const int lastGroup = static_cast<int>(static_cast<long long>(groups) * (part + 1) / parts);
  if (fill != nullptr)
    Fill(*fill, std::min(units_, firstGroup * kGroup), std::min(units_, lastGroup * kGroup), part);
  return ActiveKernels().pullThenSearch(args, next, firstGroup, lastGroup, best);
}

int TPackedCodebook::SharedStep(const double* row, double rate, const double* next,
                                const TNeighbourhoodFill* fill) {
  const TPullArgs args{panels_.data(), row, pullWeights_.data(), rate, inputs_, units_};
  double best = kFarAway;
  if (!team_) return StepPart(args, next, fill, 0, 1, &best);
  TTeam& team = *team_;
  if (!team.chooser.Shared()) {
    const int winner = StepPart(args, next, fill, 0, 1, &best);
    team.chooser.Stepped();
    return winner;
  }
  team.args = args;
  team.next = next;
  team.fill = fill;
  team.pool.RunEach(team.step);
  team.chooser.Stepped();
  // Ranges of whole groups in unit order; of equal distances the first
  // range's, the lower unit, wins, as in one pass.
  int winner = -1;
  for (const TTeam::TPart& part : team.parts) {
    if (part.best < best) {
      best = part.best;
      winner = part.winner;
    }
  }
  return best < kFarAway ? winner : -1;
}

TCodebook TPackedCodebook::Unpack() const {
  std::vector<double> unitMajor(static_cast<std::size_t>(inputs_) * units_);
  for (int i = 0; i < units_; ++i)
    for (int j = 0; j < inputs_; ++j)
      unitMajor[static_cast<std::size_t>(i) * inputs_ + j] =
          GroupOf(i)[static_cast<std::size_t>(j) * kGroup];
  return TCodebook(inputs_, units_, std::move(unitMajor));
}

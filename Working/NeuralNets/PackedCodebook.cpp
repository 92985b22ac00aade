#include "PackedCodebook.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include "Assertion.h"
#include "WinnerKernel.h"
#include "WorkerPool.h"

namespace {

// Codebooks smaller than this many weights, or with fewer groups of units
// per thread, are stepped on one thread: the hand-over would cost more than
// the share it saves.
constexpr long long kTeamWeights = 1 << 15;
constexpr int kTeamGroupsPerThread = 8;

}  // namespace

// Each helper has a slot: the caller posts a step number there after writing
// the step into the team, and the helper marks it finished after writing its
// range's winner. A step's number is posted once, so a helper never runs a
// step twice, and release and acquire order the data around the numbers.
struct TPackedCodebook::TTeam {
  struct alignas(64) TSlot {
    explicit TSlot(int index) : part(index) {}
    std::atomic<unsigned> posted{0};
    std::atomic<unsigned> finished{0};
    const int part;  // its range: the part-th of slots.size() + 1
    double best = 0.0;
    int winner = -1;
  };

  explicit TTeam(TPackedCodebook& codebook) : owner(codebook) {}

  ~TTeam() {
    stop.store(true);
    for (std::thread& helper : helpers) helper.join();
  }

  void Serve(TSlot& slot) {
    unsigned seen = 0;
    for (;;) {
      unsigned posted;
      for (long spins = 0; (posted = slot.posted.load(std::memory_order_acquire)) == seen;
           ++spins) {
        if (stop.load(std::memory_order_relaxed)) return;
        if (spins < (1 << 12))
          SpinPause();
        else if (spins < (1 << 16))
          std::this_thread::yield();
        else
          std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      seen = posted;
      slot.winner = owner.StepPart(args, next, fill, slot.part, static_cast<int>(slots.size()) + 1,
                                   &slot.best);
      slot.finished.store(posted, std::memory_order_release);
    }
  }

  TPackedCodebook& owner;
  std::vector<std::unique_ptr<TSlot>> slots;  // one per helper started
  std::vector<std::thread> helpers;
  std::atomic<bool> stop{false};
  // The step in progress, written before its number is posted.
  TPullArgs args{};
  const double* next = nullptr;
  const TNeighbourhoodFill* fill = nullptr;
  unsigned step = 0;
};

TPackedCodebook::~TPackedCodebook() = default;

void TPackedCodebook::UseThreads(int threads) {
  team_.reset();
  if (threads <= 1) return;
  auto team = std::make_unique<TTeam>(*this);
  for (int t = 1; t < threads; ++t) {
    team->slots.push_back(std::make_unique<TTeam::TSlot>(t));
    try {
      TTeam::TSlot& slot = *team->slots.back();
      TTeam& self = *team;
      team->helpers.emplace_back([&self, &slot] { self.Serve(slot); });
    } catch (const std::system_error&) {
      team->slots.pop_back();  // fewer helpers only take longer
      break;
    }
  }
  if (!team->helpers.empty()) team_ = std::move(team);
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
  return ActiveSearch().pullThenSearch(args, next, firstGroup, lastGroup, best);
}

int TPackedCodebook::SharedStep(const double* row, double rate, const double* next,
                                const TNeighbourhoodFill* fill) {
  const TPullArgs args{panels_.data(), row, pullWeights_.data(), rate, inputs_, units_};
  const int groups = (units_ + kGroup - 1) / kGroup;
  const int parts = team_ ? static_cast<int>(team_->slots.size()) + 1 : 1;
  double best = kFarAway;
  if (parts == 1 || groups < kTeamGroupsPerThread * parts ||
      static_cast<long long>(inputs_) * units_ < kTeamWeights)
    return StepPart(args, next, fill, 0, 1, &best);
  // Ranges of whole groups in unit order; of equal distances the first
  // range's, the lower unit, wins, as in one pass.
  TTeam& team = *team_;
  team.args = args;
  team.next = next;
  team.fill = fill;
  const unsigned step = ++team.step;
  for (const auto& slot : team.slots) slot->posted.store(step, std::memory_order_release);
  int winner = StepPart(args, next, fill, 0, parts, &best);
  for (const auto& slot : team.slots) {
    while (slot->finished.load(std::memory_order_acquire) != step) SpinPause();
    if (slot->best < best) {
      best = slot->best;
      winner = slot->winner;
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

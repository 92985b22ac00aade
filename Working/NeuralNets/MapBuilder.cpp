#include "MapBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "Exception.h"
#include "KQML.h"
#include "WorkerPool.h"

namespace {

// The first row of `count` (`inputs` values each) holding a value that is
// not a finite number, or `count`.
int FirstNotFinite(const double* rows, int inputs, int count) {
  for (int k = 0; k < count; ++k) {
    const double* row = rows + static_cast<std::size_t>(k) * static_cast<std::size_t>(inputs);
    for (int j = 0; j < inputs; ++j)
      if (!std::isfinite(row[j])) return k;
  }
  return count;
}

}  // namespace

void RejectRowWithoutWinner(long long slot, const char* location) {
  TKQstructure* details = MakeError("no-winning-unit");
  details->SetInteger("row", static_cast<long>(slot));
  throw TException("No Winning Unit", "Bad Parameter", location, details);
}

namespace {

constexpr std::uint64_t kFree = ~std::uint64_t{0};

std::size_t Mix(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdull;
  key ^= key >> 33;
  return static_cast<std::size_t>(key);
}

}  // namespace

TMapBuilder::TLabelTexts::TLabelTexts() : starts_{0, 0}, slots_(ZeroedSlots(64)), slotCount_(64) {}

std::unique_ptr<std::uint64_t[], TMapBuilder::TLabelTexts::TFree>
TMapBuilder::TLabelTexts::ZeroedSlots(std::size_t count) {
  static_assert(kEmptySlot == 0, "calloc's zeroes are the empty slots");
  auto* slots = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  if (slots == nullptr) throw std::bad_alloc();
  return std::unique_ptr<std::uint64_t[], TFree>(slots);
}

namespace {

// A slot holds the high half of a text's hash and its id. The table is
// indexed by that half too, so that a probe compares hashes without a trip
// to another array, and growing needs nothing but the slots.
constexpr std::uint64_t kHigh = 0xffffffff00000000ull;

std::size_t Home(std::uint64_t slot, std::size_t mask) {
  return static_cast<std::size_t>(slot >> 32) & mask;
}

}  // namespace

std::uint64_t TMapBuilder::TLabelTexts::HashOf(std::string_view text) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>()(text)) & kHigh;
}

void TMapBuilder::TLabelTexts::Prefetch(std::uint64_t hash) const {
  __builtin_prefetch(&slots_[Home(hash, slotCount_ - 1)]);
}

int TMapBuilder::TLabelTexts::Intern(std::string_view key, std::uint64_t high) {
  const std::size_t mask = slotCount_ - 1;
  std::size_t at = Home(high, mask);
  for (; slots_[at] != kEmptySlot; at = (at + 1) & mask) {
    if ((slots_[at] & kHigh) != high) continue;
    const int id = static_cast<int>(static_cast<std::uint32_t>(slots_[at]));
    if (Text(id) == key) return id;
  }
  const int id = static_cast<int>(starts_.size()) - 1;
  arena_.append(key);
  starts_.push_back(arena_.size());
  slots_[at] = high | static_cast<std::uint32_t>(id);
  if (2 * starts_.size() > slotCount_) Grow();
  return id;
}

void TMapBuilder::TLabelTexts::Reserve(std::size_t texts) {
  std::size_t count = slotCount_;
  while (count < 2 * (texts + 1)) count *= 2;  // Intern keeps the table at most half full
  if (count > slotCount_) Rehash(count);
  starts_.reserve(texts + 2);
}

void TMapBuilder::TLabelTexts::Rehash(std::size_t count) {
  auto slots = ZeroedSlots(count);
  const std::size_t mask = count - 1;
  for (std::size_t i = 0; i < slotCount_; ++i) {
    const std::uint64_t slot = slots_[i];
    if (slot == kEmptySlot) continue;
    std::size_t at = Home(slot, mask);
    while (slots[at] != kEmptySlot) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
  slotCount_ = count;
}

TMapBuilder::TPlaces::TPlaces() : keys_(64, kFree), places_(64, 0) {}

int TMapBuilder::TPlaces::FindOrAdd(std::uint64_t key, int next) {
  const std::size_t mask = keys_.size() - 1;
  std::size_t at = Mix(key) & mask;
  for (; keys_[at] != kFree; at = (at + 1) & mask)
    if (keys_[at] == key) return places_[at];
  keys_[at] = key;
  places_[at] = next;
  if (2 * ++used_ > keys_.size()) Grow();
  return -1;
}

void TMapBuilder::TPlaces::Grow() {
  std::vector<std::uint64_t> keys(2 * keys_.size(), kFree);
  std::vector<int> places(keys.size(), 0);
  const std::size_t mask = keys.size() - 1;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == kFree) continue;
    std::size_t at = Mix(keys_[i]) & mask;
    while (keys[at] != kFree) at = (at + 1) & mask;
    keys[at] = keys_[i];
    places[at] = places_[i];
  }
  keys_.swap(keys);
  places_.swap(places);
}

TMapBuilder::TMapBuilder(const TKohonenNetwork& map, int threads, const char* location)
    : map_(map),
      location_(location),
      codebook_(TCodebook::Read(map, location)),
      search_(std::make_unique<TWinnerSearch>(codebook_)),
      threads_(std::max(threads, 1)),
      lists_(static_cast<std::size_t>(codebook_.Units())) {}

TMapBuilder::~TMapBuilder() = default;

namespace {

TFirstLabel FirstOf(const TLabelList* labels) {
  TFirstLabel first;
  if (labels == nullptr || labels->count == 0) return first;
  const TLabel& label = labels->labels[0];
  first.present = true;
  first.hasText = label.text.has_value();
  if (first.hasText) first.text = *label.text;
  first.weight = label.weight;
  return first;
}

}  // namespace

void TMapBuilder::Win(int unit, const TLabelList* labels) { Win(unit, FirstOf(labels)); }

double* TMapBuilder::Find(int unit, int id) {
  auto& list = lists_[static_cast<std::size_t>(unit)];
  // Ids come in order: a new one is the next.
  while (static_cast<std::size_t>(id) >= firstPlaces_.size()) firstPlaces_.emplace_back();
  TPlace& first = firstPlaces_[static_cast<std::size_t>(id)];
  // Most texts stand in one unit's list only (a label of its own per row,
  // or one class per unit): where the text first stood answers those
  // without the index of (unit, text) pairs.
  if (first.unit < 0) {
    first = {unit, static_cast<int>(list.size())};
    return nullptr;
  }
  if (first.unit == unit) return &list[static_cast<std::size_t>(first.place)].second;
  const std::uint64_t key =
      (static_cast<std::uint64_t>(unit) << 32) | static_cast<std::uint32_t>(id);
  const int place = places_.FindOrAdd(key, static_cast<int>(list.size()));
  return place >= 0 ? &list[static_cast<std::size_t>(place)].second : nullptr;
}

void TMapBuilder::Win(int unit, const TFirstLabel& label) {
  WinHashed(unit, label, label.present && label.hasText ? TLabelTexts::HashOf(label.text) : 0);
}

void TMapBuilder::WinHashed(int unit, const TFirstLabel& label, std::uint64_t hash) {
  if (!label.present) return;  // wins, adds nothing
  const int id = label.hasText ? texts_.Intern(label.text, hash) : TLabelTexts::kAbsent;
  double* sum = Find(unit, id);
  if (sum != nullptr)
    *sum += label.weight;
  else
    lists_[static_cast<std::size_t>(unit)].emplace_back(id, label.weight);
}

void TMapBuilder::Win(int unit, const TFirstLabel& label, long long count) {
  if (!label.present || count <= 0) return;
  const int id = label.hasText ? texts_.Intern(label.text) : TLabelTexts::kAbsent;
  double* found = Find(unit, id);
  long long rest = count;
  if (found == nullptr) {
    lists_[static_cast<std::size_t>(unit)].emplace_back(id, label.weight);
    found = &lists_[static_cast<std::size_t>(unit)].back().second;
    --rest;
  }
  if (rest == 0) return;
  double& sum = *found;
  // Whole numbers add up exactly in any grouping while every partial sum
  // stays below 2^53, so a run of them is one addition (the bound leaves
  // room for the rounding of the test itself); anything else is added as
  // the rows would add it.
  constexpr double kExact = 4503599627370496.0;  // 2^52
  const double w = label.weight;
  if (std::floor(w) == w && std::floor(sum) == sum && std::fabs(w) <= kExact &&
      std::fabs(sum) + std::fabs(w) * static_cast<double>(rest) <= kExact) {
    sum += w * static_cast<double>(rest);
    return;
  }
  for (long long k = 0; k < rest; ++k) sum += w;
}

void TMapBuilder::Add(const double* rows, const TLabelList* labels, int count, long long first) {
  firstLabels_.resize(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    firstLabels_[static_cast<std::size_t>(k)] = FirstOf(labels != nullptr ? &labels[k] : nullptr);
  Add(rows, firstLabels_.data(), count, first);
}

// The winners of the rows before the first that holds a value that is not a
// finite number, which is not searched: the block ends with its record.
int TMapBuilder::Search(const double* rows, int count) {
  const int inputs = codebook_.Inputs();
  const int searched = FirstNotFinite(rows, inputs, count);
  rowPointers_.resize(static_cast<std::size_t>(searched));
  winners_.resize(static_cast<std::size_t>(searched));
  for (int k = 0; k < searched; ++k)
    rowPointers_[static_cast<std::size_t>(k)] =
        rows + static_cast<std::size_t>(k) * static_cast<std::size_t>(inputs);

  const TWinnerSearch& search = *search_;
  // Each thread takes an equal share of the rows; the caller's thread takes
  // the first. Searches never change a result, so neither do the shares.
  const int parts = std::min(threads_, std::max(1, searched / 256));
  const auto searchPart = [&](int part) {
    const int from = static_cast<int>(static_cast<long long>(searched) * part / parts);
    const int to = static_cast<int>(static_cast<long long>(searched) * (part + 1) / parts);
    if (to > from)
      search.FindMany(rowPointers_.data() + from, to - from, -1, winners_.data() + from);
  };
  if (parts == 1) {
    searchPart(0);
    return searched;
  }
  // Started at the first block that shares its rows out, and kept for the
  // rest of the run: a block takes about as long as starting its threads.
  if (!pool_) pool_ = std::make_unique<TWorkerPool>(threads_);
  pool_->Run(parts, [&](int part, int) { searchPart(part); });
  return searched;
}

void TMapBuilder::Add(const double* rows, const TFirstLabel* labels, int count, long long first) {
  const int searched = Search(rows, count);
  if (labels != nullptr) {
    hashes_.resize(static_cast<std::size_t>(searched));
    for (int k = 0; k < searched; ++k)
      hashes_[static_cast<std::size_t>(k)] =
          labels[k].present && labels[k].hasText ? TLabelTexts::HashOf(labels[k].text) : 0;
  }
  constexpr int kAhead = 8;  // rows between asking for a text's slot and using it
  for (int k = 0; k < searched; ++k) {
    const int winner = winners_[static_cast<std::size_t>(k)];
    if (winner < 0) RejectRowWithoutWinner(first + k, location_);
    if (labels == nullptr) continue;
    if (k + kAhead < searched) texts_.Prefetch(hashes_[static_cast<std::size_t>(k + kAhead)]);
    WinHashed(winner, labels[k], hashes_[static_cast<std::size_t>(k)]);
  }
  if (searched < count) RejectRowWithoutWinner(first + searched, location_);
}

void TMapBuilder::ExpectRows(long long rows) {
  // A million texts take 16 MB of index and 8 MB of starts before any is
  // stored; more than that grows as it comes.
  constexpr long long kMostTexts = 1 << 20;
  const std::size_t texts = static_cast<std::size_t>(std::clamp(rows, 0LL, kMostTexts));
  texts_.Reserve(texts);
  firstPlaces_.reserve(texts + 1);
}

const std::vector<int>& TMapBuilder::Winners(const double* rows, int count, long long first) {
  const int searched = Search(rows, count);
  for (int k = 0; k < searched; ++k)
    if (winners_[static_cast<std::size_t>(k)] < 0) RejectRowWithoutWinner(first + k, location_);
  if (searched < count) RejectRowWithoutWinner(first + searched, location_);
  return winners_;
}

void TMapBuilder::FillLabels(int unit, TLabel* out) const {
  const auto& list = lists_[static_cast<std::size_t>(unit)];
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].first != TLabelTexts::kAbsent)
      out[i].text.emplace(texts_.Text(list[i].first));
    else
      out[i].text.reset();
    out[i].weight = list[i].second;
  }
}

void TMapBuilder::UnitCoordinates(int unit, double* coordinates) const {
  std::vector<int> cell(static_cast<std::size_t>(Dimensions()));
  map_.UnitCoordinates(cell.data(), unit);
  std::copy(cell.begin(), cell.end(), coordinates);
}

int TMapBuilder::UnitLabels(int unit, std::vector<TLabel>& labels) const {
  const std::size_t count = lists_[static_cast<std::size_t>(unit)].size();
  if (labels.size() < count) labels.resize(count);
  FillLabels(unit, labels.data());
  return static_cast<int>(count);
}

bool TMapBuilder::LabelWeightsFinite() const {
  for (const auto& list : lists_)
    for (const auto& label : list)
      if (!std::isfinite(label.second)) return false;
  return true;
}

Data* TMapBuilder::Table() const {
  const int units = codebook_.Units();
  auto result = std::make_unique<Data>(units, Dimensions(), 0, true);
  std::vector<double> coordinates(static_cast<std::size_t>(Dimensions()));
  for (int unit = 0; unit < units; ++unit) {
    UnitCoordinates(unit, coordinates.data());
    // Straight into the list's own array: a unit may hold a label per row,
    // and a second copy of them all costs fresh pages as well as time.
    const std::size_t count = lists_[static_cast<std::size_t>(unit)].size();
    TLabelList labels;
    if (count > 0) {
      labels.labels = std::make_unique<TLabel[]>(count);
      labels.count = static_cast<int>(count);
      FillLabels(unit, labels.labels.get());
    }
    result->AppendRow(coordinates.data(), nullptr, std::move(labels));
  }
  return result.release();
}

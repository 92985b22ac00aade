/*
 * Folds rows into runs of equal weights per unit and label text, then replays them into a map
 * builder or carries them through bytes. Add interns the text, finds its entry in the unit's list
 * through a hash index, and lengthens or starts a run. AddTo walks the stored order, which is what
 * keeps the sums exact. Serialize and Parse share one layout, texts first and then the units'
 * lists, so they must change together.
 */
#include "LabelRuns.h"

#include <cstring>

#include "MapBuilder.h"

TLabelRuns::TLabelRuns(int units) : units_(static_cast<std::size_t>(units)) {}

int TLabelRuns::Intern(std::string_view text) {
  // The size before the append is the new text's id, so an id is always its index in texts_.
  const auto [at, added] = ids_.try_emplace(std::string(text), static_cast<int>(texts_.size()));
  if (added) texts_.emplace_back(text);
  return at->second;
}

void TLabelRuns::Add(int unit, std::string_view text, double weight) {
  const int id = Intern(text);
  auto& list = units_[static_cast<std::size_t>(unit)];
  // Unit in the high half, text id in the low: unit 5 with id 2 gives 0x500000002.
  const std::uint64_t key =
      (static_cast<std::uint64_t>(unit) << 32) | static_cast<std::uint32_t>(id);
  // Entries are only appended, so a stored index stays right when the list reallocates.
  const auto [at, added] = places_.try_emplace(key, list.size());
  if (added) {
    list.push_back({id, {{weight, 1}}});
    return;
  }
  // Only the last run may grow: weights 1, 1, 0.5, 1 become three runs, keeping row order.
  std::vector<TRun>& runs = list[at->second].runs;
  // Bits, not values: -0.0 and 0.0 add differently to some sums.
  if (std::memcmp(&runs.back().weight, &weight, sizeof weight) == 0)
    ++runs.back().count;
  else
    runs.push_back({weight, 1});
}

void TLabelRuns::AddTo(TMapBuilder& builder) const {
  TFirstLabel label;
  label.present = true;
  label.hasText = true;
  for (std::size_t unit = 0; unit < units_.size(); ++unit)
    for (const TText& text : units_[unit]) {
      label.text = texts_[static_cast<std::size_t>(text.text)];
      for (const TRun& run : text.runs) {
        label.weight = run.weight;
        builder.Win(static_cast<int>(unit), label, run.count);
      }
    }
}

namespace {

template <typename T>
void Put(std::string& to, T value) {
  to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(std::string_view& from, T& value) {
  if (from.size() < sizeof value) return false;
  // Copied, since texts of any length leave later numbers unaligned.
  std::memcpy(&value, from.data(), sizeof value);
  from.remove_prefix(sizeof value);
  return true;
}

}  // namespace

std::string TLabelRuns::Serialize() const {
  std::string bytes;
  Put<std::uint64_t>(bytes, texts_.size());
  for (const std::string& text : texts_) {
    Put<std::uint64_t>(bytes, text.size());
    bytes += text;
  }
  for (const auto& list : units_) {
    Put<std::uint64_t>(bytes, list.size());
    for (const TText& text : list) {
      Put<std::int32_t>(bytes, text.text);
      Put<std::uint64_t>(bytes, text.runs.size());
      for (const TRun& run : text.runs) {
        Put(bytes, run.weight);
        Put<std::int64_t>(bytes, run.count);
      }
    }
  }
  return bytes;
}

bool TLabelRuns::Parse(std::string_view bytes, int units, TLabelRuns& runs) {
  runs = TLabelRuns(units);
  std::uint64_t texts = 0;
  // Every count is checked against the bytes left before anything is made.
  if (!Take(bytes, texts) || texts > bytes.size() / sizeof(std::uint64_t)) return false;
  // Each text needs at least its eight-byte length, so 80 bytes left admit at most 10 texts.
  runs.texts_.reserve(static_cast<std::size_t>(texts));
  for (std::uint64_t t = 0; t < texts; ++t) {
    std::uint64_t length = 0;
    if (!Take(bytes, length) || length > bytes.size()) return false;
    runs.texts_.emplace_back(bytes.substr(0, static_cast<std::size_t>(length)));
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
  constexpr std::size_t kRunBytes = sizeof(double) + sizeof(std::int64_t);
  for (auto& list : runs.units_) {
    std::uint64_t count = 0;
    if (!Take(bytes, count) || count > bytes.size() / sizeof(std::int32_t)) return false;
    list.resize(static_cast<std::size_t>(count));
    for (TText& text : list) {
      std::int32_t id = 0;
      std::uint64_t runCount = 0;
      if (!Take(bytes, id) || id < 0 || static_cast<std::uint64_t>(id) >= texts) return false;
      if (!Take(bytes, runCount) || runCount == 0 || runCount > bytes.size() / kRunBytes)
        return false;
      text.text = id;
      text.runs.resize(static_cast<std::size_t>(runCount));
      for (TRun& run : text.runs) {
        std::int64_t n = 0;
        if (!Take(bytes, run.weight) || !Take(bytes, n) || n <= 0) return false;
        run.count = n;
      }
    }
  }
  // The unit count is not in the bytes; too small a `units` shows up here as leftovers.
  return bytes.empty();
}

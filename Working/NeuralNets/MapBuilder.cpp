#include "MapBuilder.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

#include "Exception.h"
#include "KQML.h"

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

int TMapBuilder::TLabelTexts::Intern(const char* text) {
  if (text == nullptr) return kAbsent;
  const std::string_view key(text);
  const auto found = ids_.find(key);
  if (found != ids_.end()) return found->second;
  texts_.emplace_back(key);
  const int id = static_cast<int>(texts_.size());
  ids_.emplace(std::string_view(texts_.back()), id);
  return id;
}

TMapBuilder::TMapBuilder(const TKohonenNetwork& map, int threads, const char* location)
    : map_(map),
      location_(location),
      codebook_(TCodebook::Read(map, location)),
      search_(std::make_unique<TWinnerSearch>(codebook_)),
      threads_(std::max(threads, 1)),
      lists_(static_cast<std::size_t>(codebook_.Units())) {}

void TMapBuilder::Win(int unit, const TLabelList* labels) {
  if (labels == nullptr || labels->count == 0) return;  // wins, adds nothing
  const TLabel& first = labels->labels[0];
  const int id = texts_.Intern(first.Text());
  const std::uint64_t key =
      (static_cast<std::uint64_t>(unit) << 32) | static_cast<std::uint32_t>(id);
  auto& list = lists_[static_cast<std::size_t>(unit)];
  const auto found = position_.find(key);
  if (found != position_.end()) {
    list[static_cast<std::size_t>(found->second)].second += first.weight;
    return;
  }
  position_.emplace(key, static_cast<int>(list.size()));
  list.emplace_back(id, first.weight);
}

void TMapBuilder::Add(const double* rows, const TLabelList* labels, int count, long long first) {
  const int inputs = codebook_.Inputs();
  // Rows from a bad one on are not searched: the block ends with its record.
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
  std::vector<std::future<void>> others;
  for (int part = 1; part < parts; ++part)
    others.push_back(std::async(std::launch::async, searchPart, part));
  searchPart(0);
  for (auto& other : others) other.get();

  for (int k = 0; k < searched; ++k) {
    const int winner = winners_[static_cast<std::size_t>(k)];
    if (winner < 0) RejectRowWithoutWinner(first + k, location_);
    Win(winner, labels != nullptr ? &labels[k] : nullptr);
  }
  if (searched < count) RejectRowWithoutWinner(first + searched, location_);
}

Data* TMapBuilder::Table() const {
  const int units = codebook_.Units();
  const int dims = static_cast<int>(codebook_.Grid().size());
  auto result = std::make_unique<Data>(units, dims, 0, true);
  std::vector<int> cell(static_cast<std::size_t>(dims));
  std::vector<double> coordinates(static_cast<std::size_t>(dims));
  for (int unit = 0; unit < units; ++unit) {
    map_.UnitCoordinates(cell.data(), unit);
    std::copy(cell.begin(), cell.end(), coordinates.begin());
    const auto& list = lists_[static_cast<std::size_t>(unit)];
    std::vector<TLabel> labels(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string* text = texts_.Text(list[i].first);
      if (text != nullptr) labels[i].text = *text;
      labels[i].weight = list[i].second;
    }
    result->AppendRow(coordinates.data(), nullptr, TLabelList(std::move(labels)));
  }
  return result.release();
}

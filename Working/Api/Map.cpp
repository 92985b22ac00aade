/*
 * Puts the public map interface over the internal array map. Calls check that the object still
 * holds its implementation, turn the caller's rows and thread count into internal form, and run
 * the work inside Translated where internal faults must become Error. BuildMapFile joins rows and
 * labels into a MapFile, which owns a separate table and does not need the map afterwards.
 */
#include <tessel/Map.h>

#include <algorithm>
#include <climits>
#include <utility>

#include <tessel/Error.h>

#include "Assertion.h"
#include "Bridge.h"
#include "Data.h"
#include "Label.h"

namespace tessel {

struct MapFile::Impl {
  std::unique_ptr<Data> table;
};

namespace {

// A moved-from map or map file is the caller's own fault, not input.
void CheckLive(const void* impl) { TS_ASSERT(impl != nullptr); }

// Valid units run from 0 to units - 1, so a map of 12 refuses both -1 and 12.
void CheckUnit(int unit, int units) {
  if (unit < 0 || unit >= units)
    throw Error("unit " + std::to_string(unit) + " is not a unit of the map (0 to " +
                std::to_string(units - 1) + ")");
}

// The map's own check reports a grid it cannot take; this one only finds
// how many units and inputs the weights hold.
TArrayMap MapOf(const std::vector<double>& weights, const std::vector<int>& grid) {
  // The product stops at INT_MAX + 1, one past what an int holds, so the next multiplication still
  // fits in long long. A grid of 65536 by 65536 would give 4294967296 and is held at 2147483648,
  // which the check below refuses.
  long long units = 1;
  bool sized = !grid.empty();
  for (int size : grid) {
    if (size < 1) sized = false;
    units = std::min(units * std::max(size, 1), static_cast<long long>(INT_MAX) + 1);
  }
  const std::vector<long long> sizes(grid.begin(), grid.end());
  if (!sized)  // refused for its grid, whatever the weights
    return TArrayMap(1, 1, weights.data(), sizes);
  if (units > INT_MAX) throw Error("grid has more than " + std::to_string(INT_MAX) + " units");
  // The weights must share out evenly: 36 values on a 3 by 4 grid give 12 units of 3 inputs, but
  // on 3 by 5 they leave 6 over and are refused. An empty vector also leaves no remainder, so it
  // needs its own test.
  if (weights.empty() || weights.size() % static_cast<std::size_t>(units) != 0)
    throw Error("weights holds " + std::to_string(weights.size()) +
                " values, not the same number of inputs for each of the grid's " +
                std::to_string(units) + " units");
  const auto inputs = weights.size() / static_cast<std::size_t>(units);
  if (inputs > static_cast<std::size_t>(INT_MAX))
    throw Error("weights holds more than " + std::to_string(INT_MAX) + " inputs per unit");
  return TArrayMap(static_cast<int>(units), static_cast<int>(inputs), weights.data(), sizes);
}

}  // namespace

Map::Map(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Map Map::Load(const std::string& file) {
  return Map(std::make_unique<Impl>(Translated(file, [&] { return TArrayMap::Load(file); })));
}

Map::Map(const std::vector<double>& weights, const std::vector<int>& grid)
    : impl_(std::make_unique<Impl>(Translated([&] { return MapOf(weights, grid); }))) {}

// Defaulted here, where Impl is a complete type, as std::unique_ptr needs in order to delete it.
// Moving leaves the source with a null impl_, which CheckLive catches.
Map::Map(Map&&) noexcept = default;
Map& Map::operator=(Map&&) noexcept = default;
Map::~Map() = default;

void Map::Save(const std::string& file) const {
  CheckLive(impl_.get());
  Translated(file, [&] { impl_->map.Save(file); });
}

int Map::Inputs() const {
  CheckLive(impl_.get());
  return impl_->map.Inputs();
}

int Map::Units() const {
  CheckLive(impl_.get());
  return impl_->map.Units();
}

const std::vector<int>& Map::Grid() const {
  CheckLive(impl_.get());
  return impl_->map.Grid();
}

std::vector<double> Map::Weights() const {
  CheckLive(impl_.get());
  // The weights of one unit lie together, so input k of unit u is at index u * Inputs() + k.
  const double* first = impl_->map.Codebook().UnitMajor();
  return std::vector<double>(
      first, first + static_cast<std::size_t>(Units()) * static_cast<std::size_t>(Inputs()));
}

std::vector<int> Map::Coordinates(int unit) const {
  CheckLive(impl_.get());
  CheckUnit(unit, Units());
  std::vector<int> coordinates(Grid().size());
  impl_->map.Coordinates(unit, coordinates.data());
  return coordinates;
}

// The result has one unit index per row, in row order. BlockOf and ThreadsOf run outside
// Translated, so what they throw reaches the caller as it is.
std::vector<int> Map::Winners(Rows rows, int threads) const {
  CheckLive(impl_.get());
  const TRowBlock block = BlockOf(rows);
  const int count = ThreadsOf(threads);
  std::vector<int> winners(rows.rows);
  Translated([&] { impl_->map.Winners(block, winners.data(), count); });
  return winners;
}

// Counts how many rows each unit wins; units without a row, or a call with no rows, keep their
// zeros. Units() also makes the check for a moved-from map before Winners runs.
std::vector<int> Map::Hits(Rows rows, int threads) const {
  std::vector<int> hits(static_cast<std::size_t>(Units()), 0);
  for (int winner : Winners(rows, threads)) ++hits[static_cast<std::size_t>(winner)];
  return hits;
}

// Quality yields this measure and the topographic one together, so asking for both through the two
// methods runs it twice.
double Map::QuantizationError(Rows rows, int threads) const {
  CheckLive(impl_.get());
  const TRowBlock block = BlockOf(rows);
  const int count = ThreadsOf(threads);
  return Translated([&] { return impl_->map.Quality(block, count).quantization; });
}

double Map::TopographicError(Rows rows, int threads) const {
  CheckLive(impl_.get());
  const TRowBlock block = BlockOf(rows);
  const int count = ThreadsOf(threads);
  return Translated([&] { return impl_->map.Quality(block, count).topographic; });
}

std::vector<double> Map::UMatrix() const {
  CheckLive(impl_.get());
  return impl_->map.UMatrix();
}

// There must be one label list per row, even if it is empty, since lists are matched to rows by
// index.
MapFile Map::BuildMapFile(Rows rows, const std::vector<std::vector<Label>>& labels) const {
  CheckLive(impl_.get());
  const TRowBlock block = BlockOf(rows);
  if (labels.size() != rows.rows)
    throw Error("labels holds " + std::to_string(labels.size()) + " lists for " +
                std::to_string(rows.rows) + " rows");
  return Translated([&] {
    std::vector<TLabelList> lists;
    lists.reserve(labels.size());
    for (std::size_t r = 0; r < labels.size(); ++r) {
      std::vector<TLabel> row;
      row.reserve(labels[r].size());
      for (const Label& label : labels[r]) row.emplace_back(std::string(label.text), label.weight);
      try {
        lists.push_back(CheckedLabels(std::move(row), "labels", static_cast<long long>(r)));
      } catch (TArrayError& e) {
        // The plain throw sends on the same exception object, so the row set here reaches
        // Translated and then the caller's Error::Row().
        e.row = static_cast<long long>(r);
        throw;
      }
    }
    return MapFile(std::make_unique<MapFile::Impl>(
        MapFile::Impl{impl_->map.BuildMap(block, std::move(lists))}));
  });
}

MapFile::MapFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MapFile::MapFile(MapFile&&) noexcept = default;
MapFile& MapFile::operator=(MapFile&&) noexcept = default;
MapFile::~MapFile() = default;

int MapFile::Units() const {
  CheckLive(impl_.get());
  return impl_->table->GetNumRows();
}

std::vector<Label> MapFile::UnitLabels(int unit) const {
  // Units() runs first as an argument, so a moved-from map file stops at its assertion before the
  // table is touched.
  CheckUnit(unit, Units());
  const TLabelList* list = nullptr;
  impl_->table->GetLabels(unit, list);
  std::vector<Label> labels;
  // A unit without a label list gives an empty vector, not an error.
  if (list == nullptr) return labels;
  for (const TLabel& label : *list) labels.push_back({label.text.value_or(""), label.weight});
  return labels;
}

void MapFile::Save(const std::string& file) const {
  CheckLive(impl_.get());
  Translated(file, [&] { SaveMapTable(file, *impl_->table); });
}

}  // namespace tessel

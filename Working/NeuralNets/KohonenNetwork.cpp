#include "KohonenNetwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Assertion.h"
#include "Codebook.h"
#include "Exception.h"
#include "MapBuilder.h"
#include "WinnerSearch.h"

namespace {

constexpr const char* kBadParameter = "Bad Parameter";

[[noreturn]] void Reject(const char* message, const char* location) {
  throw TException(message, kBadParameter, location);
}

bool AllFinite(const double* row, int n) {
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(row[j])) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

TKohonenNetwork::TKohonenNetwork() {
  Init(3);
  dimensions = new int[0];  // an empty list that is still an array
}

TKohonenNetwork::TKohonenNetwork(int inputs, int numDims, const int* dims) {
  Init(3);
  int units = 1;
  for (int d = 0; d < numDims; ++d) units *= dims[d];
  layers[0] = new TSimpleLayer(this, 0, 0);
  layers[1] = new TSimpleInputLayer(this, 1, inputs);
  layers[2] = new TSimpleLayer(this, 2, units);
  layers[0]->SetActivationFunction(registry->Lookup("error"));
  layers[1]->SetActivationFunction(registry->Lookup("linear"));
  layers[2]->SetActivationFunction(registry->Lookup("linear"));
  Connect(1, 2);
  inLayer = 1;
  outLayer = 2;
  dimensions = new int[0];
  SetDimensions(numDims, dims);
}

TKohonenNetwork::~TKohonenNetwork() { delete[] dimensions; }

void TKohonenNetwork::GetDimensions(int* parameters) const {
  if (numDimensions == 0) return;
  TS_ASSERT(parameters != NULL);
  TS_ASSERT(dimensions != NULL);
  std::copy_n(dimensions, numDimensions, parameters);
}

void TKohonenNetwork::SetDimensions(int n, const int* parameters) {
  numDimensions = n;
  delete[] dimensions;
  dimensions = nullptr;
  if (n != 0) {
    TS_ASSERT(parameters != NULL);
    dimensions = new int[static_cast<std::size_t>(n)];
    std::copy_n(parameters, n, dimensions);
  }
}

void TKohonenNetwork::Randomize(double lo, double hi) { priv_conns_index[2][1]->Randomize(lo, hi); }

void TKohonenNetwork::Propagate(const double* input, double* output) { FindWinner(input, output); }

const char* TKohonenNetwork::GetNetworkType() const { return "Kohonen"; }

int TKohonenNetwork::FindWinner(const double* input, double* output) {
  const TCodebook codebook = TCodebook::ReadWeights(*this);
  const int bestsofar = codebook.Winner(input);
  TS_ASSERT(bestsofar >= 0);
  std::copy_n(codebook.Unit(bestsofar), codebook.Inputs(), output);
  return bestsofar;
}

int UnitIndexOf(int numDims, const int* dims, const int* coordinates) {
  // Unsigned arithmetic: a coordinate tuple far outside the grid wraps
  // instead of overflowing, and the table then rejects the index.
  unsigned index = 0;
  for (int i = 0; i < numDims; ++i) {
    if (i > 0) index *= static_cast<unsigned>(dims[i]);
    index += static_cast<unsigned>(coordinates[i]);
  }
  return static_cast<int>(index);
}

int TKohonenNetwork::UnitIndex(const int* coordinates) const {
  const int dims = numDimensions;
  TS_ASSERT(dims != 0);
  return UnitIndexOf(numDimensions, dimensions, coordinates);
}

void TKohonenNetwork::UnitCoordinates(int* coordinates, int index) const {
  const int dims = numDimensions;
  TS_ASSERT(dims != 0);
  for (int i = dims - 1; i >= 1; --i) {
    coordinates[i] = index % dimensions[i];
    index /= dimensions[i];
  }
  coordinates[0] = index;
}

// ---------------------------------------------------------------------------
// Map operations

namespace {

// NextRow writes GetNumReadInputs() values per row (an input selection decides
// it when one is set), and the row buffers hold no more than the map's inputs.
void CheckInputs(const Data& table, int inputs, const char* location) {
  if (table.GetNumInputs() != inputs || table.GetNumReadInputs() != inputs)
    Reject("Data Inputs Do Not Match Network", location);
}

// Walks `table` as the map operations do (rewind, then one NextRow per slot)
// in batches that the packed search takes together, and calls
// visit(row inputs, row labels, winner) for every row in order.
template <class Visit>
void ForEachWinner(Data& table, const TWinnerSearch& search, bool wantLabels, const char* location,
                   Visit visit) {
  constexpr int kBatch = 64;
  const int n = search.Inputs();
  std::vector<double> buffer(static_cast<std::size_t>(kBatch) * (n > 0 ? n : 1));
  std::array<const double*, kBatch> rows{};
  std::array<const TLabelList*, kBatch> labels{};
  std::array<int, kBatch> slots{};
  std::array<int, kBatch> winners{};
  table.RewindCursor();
  const int total = table.GetNumRows();
  int hint = -1;
  for (int done = 0; done < total;) {
    const int batch = std::min(kBatch, total - done);
    for (int k = 0; k < batch; ++k) {
      double* row = buffer.data() + static_cast<std::size_t>(k) * n;
      labels[k] = nullptr;
      table.NextRow(row, nullptr, wantLabels ? &labels[k] : nullptr);
      slots[k] = table.GetCursor();
      if (!AllFinite(row, n)) RejectRowWithoutWinner(slots[k], location);
      rows[k] = row;
    }
    search.FindMany(rows.data(), batch, hint, winners.data());
    for (int k = 0; k < batch; ++k) {
      if (winners[k] < 0) RejectRowWithoutWinner(slots[k], location);
      visit(rows[k], labels[k], winners[k]);
    }
    hint = winners[batch - 1];
    done += batch;
  }
}

// The unit's grid coordinates as a table row holds them.
void CoordinatesOf(const TKohonenNetwork& map, int unit, std::vector<int>& cell,
                   double* coordinates) {
  map.UnitCoordinates(cell.data(), unit);
  std::copy(cell.begin(), cell.end(), coordinates);
}

}  // namespace

Data* TKohonenNetwork::BuildMap(Data* table, TKQstructure* err) {
  delete err;
  const char* const location = "TKohonenNetwork::BuildMap";
  TMapBuilder builder(*this, 1, location);
  CheckInputs(*table, builder.Inputs(), location);
  if (!table->HasLabels()) Reject("Data Has No Labels", location);

  ForEachWinner(*table, builder.Search(), true, location,
                [&](const double*, const TLabelList* labels, int winner) {
                  builder.Win(winner, labels);
                });
  return builder.Table();
}

Data* TKohonenNetwork::Classify(Data* table, TKQstructure* err) {
  delete err;
  const char* const location = "TKohonenNetwork::Classify";
  const TCodebook codebook = TCodebook::Read(*this, location);
  CheckInputs(*table, codebook.Inputs(), location);
  const int dims = static_cast<int>(codebook.Grid().size());
  auto result = std::make_unique<Data>(table->GetNumRows(), codebook.Inputs(), dims, false);
  std::vector<int> cell(static_cast<std::size_t>(dims));
  std::vector<double> coordinates(static_cast<std::size_t>(dims));
  ForEachWinner(*table, TWinnerSearch(codebook), false, location,
                [&](const double* row, const TLabelList*, int winner) {
                  CoordinatesOf(*this, winner, cell, coordinates.data());
                  result->AppendRow(row, coordinates.data(), nullptr);
                });
  return result.release();
}

Data* Quantize(TBasicNetwork* network, Data* in) {
  TS_ASSERT(in != nil);
  const char* const location = "Quantize";
  const int n = network->layers[network->inLayer]->numNeurons;
  CheckInputs(*in, n, location);
  auto result = std::make_unique<Data>(in->GetNumRows(), n, n, false);

  if (auto* map = dynamic_cast<TKohonenNetwork*>(network)) {
    const TCodebook codebook = TCodebook::Read(*map, location);
    ForEachWinner(*in, TWinnerSearch(codebook), false, location,
                  [&](const double* row, const TLabelList*, int winner) {
                    result->AppendRow(row, codebook.Unit(winner), nullptr);
                  });
    return result.release();
  }

  // Any other network: its forward pass. The output buffer holds the whole
  // output layer even when that is larger than the input layer; the table
  // keeps the first n values (zeros past a smaller output layer).
  const int outputs = network->layers[network->outLayer]->numNeurons;
  std::vector<double> row(static_cast<std::size_t>(n));
  std::vector<double> output(static_cast<std::size_t>(std::max(n, outputs)));
  in->RewindCursor();
  for (int r = 0; r < in->GetNumRows(); ++r) {
    in->NextRow(row.data(), nullptr, nullptr);
    std::fill(output.begin(), output.end(), 0.0);
    network->Propagate(row.data(), output.data());
    result->AppendRow(row.data(), output.data(), nullptr);
  }
  return result.release();
}

void GetMapDimensions(Data* map, int* dims) {
  const int columns = map->GetNumInputs();
  if (columns < 1) return;
  const int rows = map->GetNumRows();
  int stride = 1;
  for (int c = columns - 2; c >= 0; --c) {
    int count = 0;
    int row = stride;
    for (;;) {
      double value = 0.0;
      map->GetInputDatum(row, c, value);  // past the last row: "Invalid Data Row"
      ++count;
      if (value != 0.0) break;
      // Stepping past the end is rejected by the table on the next read.
      row = (row > rows - stride) ? rows : row + stride;
    }
    dims[c + 1] = count;
    stride = row;
  }
  dims[0] = rows / stride;
}

Data* LabelClassified(Data* classified, Data* map) {
  const int dims = map->GetNumInputs();
  std::vector<int> sizes(static_cast<std::size_t>(dims > 0 ? dims : 1));
  GetMapDimensions(map, sizes.data());
  return LabelClassifiedWith(classified, map, dims, sizes.data());
}

namespace {

// Truncation toward zero; a coordinate no int can hold names no unit.
bool TruncatedCoordinate(double value, int& coordinate) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  coordinate = static_cast<int>(value);
  return true;
}

}  // namespace

Data* LabelClassifiedWith(Data* classified, Data* map, int numDims, const int* dims) {
  Data* const Map = map;
  const int dimnum = classified->GetNumOutputs();
  const int dimnumber = numDims;
  // clang-format off
  // The printed conditions are fixed texts, spaces included.
  TS_ASSERT(Map -> GetNumInputs() == dimnum);
  // clang-format on
  TS_ASSERT(dimnum == dimnumber);

  auto result = std::make_unique<Data>(classified->GetNumRows(), 0, 0, true);
  // Sized for whatever a read delivers: a selection may make a row wider or
  // narrower than the table's outputs, and a narrower row leaves zeros.
  std::vector<double> outputs(
      static_cast<std::size_t>(std::max({dimnum, classified->GetNumReadOutputs(), 1})));
  std::vector<int> coordinates(static_cast<std::size_t>(std::max(dimnum, 1)));
  classified->RewindCursor();
  for (int r = 0; r < classified->GetNumRows(); ++r) {
    std::fill(outputs.begin(), outputs.end(), 0.0);
    classified->NextRow(nullptr, outputs.data(), nullptr);
    bool onGrid = true;
    for (int i = 0; i < dimnum; ++i) onGrid = TruncatedCoordinate(outputs[i], coordinates[i]) && onGrid;
    const int unit = onGrid ? UnitIndexOf(numDims, dims, coordinates.data()) : -1;
    const TLabelList* labels = nullptr;
    static_cast<const Data*>(Map)->GetLabels(unit, labels);  // a unit off the map: "Invalid Data Row"
    result->AppendRow(nullptr, nullptr, labels);
  }
  return result.release();
}

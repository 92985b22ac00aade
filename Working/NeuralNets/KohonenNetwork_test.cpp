/*
 * Checks the self-organizing map with weights placed by hand, so that the winning unit of a row
 * can be worked out on paper. MakeMap and MakeTable build the inputs, BuildMap, Classify and
 * Quantize turn them into new tables, and Describe flattens a table to text for one comparison.
 * Tables from BuildMap and Classify also feed GetMapDimensions and the LabelClassified functions,
 * which closes the round trip. Bad tables and maps must end in a TException, while broken
 * preconditions must end the process with exit code 3. Each result table is owned by the caller
 * and therefore goes into a unique_ptr.
 */
#include "KohonenNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Exception.h"
#include "Random.h"

namespace {

// A map whose unit i has the weight vector points[i].
std::unique_ptr<TKohonenNetwork> MakeMap(const std::vector<int>& dims,
                                         const std::vector<std::vector<double>>& points) {
  // The first point sets the input count, so `points` must not be empty and no point may be
  // shorter than the first.
  const int inputs = static_cast<int>(points.front().size());
  auto map = std::make_unique<TKohonenNetwork>(inputs, static_cast<int>(dims.size()), dims.data());
  // The block is looked up by destination layer first ([2][1]), but a weight by source first
  // (input j, then unit i). There may be fewer points than units, the rest keeping weight 0.0, but
  // never more.
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int j = 0; j < inputs; ++j)
      *map->priv_conns_index[2][1]->GetWeightPtr(j, static_cast<int>(i)) = points[i][j];
  return map;
}

// Rows of one table must have equally many inputs, because MakeTable sizes the table from the
// first row and passes only a bare pointer for each.
struct Row {
  std::vector<double> inputs;
  std::vector<std::string> labels;  // each with weight 1.0
};

// `rows` must not be empty. With withLabels false, the labels in the rows are ignored and the
// table is built to keep none.
std::unique_ptr<Data> MakeTable(const std::vector<Row>& rows, bool withLabels = true) {
  const int inputs = static_cast<int>(rows.front().inputs.size());
  auto table = std::make_unique<Data>(static_cast<int>(rows.size()), inputs, 0, withLabels);
  for (const Row& row : rows) {
    TLabelList list;
    for (const std::string& label : row.labels) list.AddLabel(label.c_str(), 1.0);
    // The outputs are null because the table has 0 output columns, and the label list is null when
    // the table keeps no labels.
    table->AppendRow(row.inputs.data(), nullptr, withLabels ? &list : nullptr);
  }
  return table;
}

// "coordinates | label=weight ..." per row of a map table, one line each.
std::string Describe(Data& map) {
  // Coordinates are cut to int, which is exact for the whole numbers of a map table. A table
  // without input columns gives lines that start at the bar.
  std::string out;
  for (int r = 0; r < map.GetNumRows(); ++r) {
    for (int c = 0; c < map.GetNumInputs(); ++c) {
      double v = 0.0;
      map.GetInputDatum(r, c, v);
      out += std::to_string(static_cast<int>(v)) + " ";
    }
    out += "|";
    const TLabelList* labels = nullptr;
    // The cast to const makes the call a const access, to match the pointer to a const list that
    // receives the result.
    static_cast<const Data&>(map).GetLabels(r, labels);
    for (int i = 0; i < labels->count; ++i) {
      char weight[32];
      // %g keeps six significant digits and drops trailing zeros, so 2.0 prints as 2 and 0.75 as
      // 0.75.
      std::snprintf(weight, sizeof weight, "%g", labels->labels[i].weight);
      out += std::string(" ") + labels->labels[i].Text() + "=" + weight;
    }
    out += "\n";
  }
  return out;
}

// The six units of a 2 x 3 map sit on a line, unit i at (i, 0).
std::vector<std::vector<double>> LinePoints(int units) {
  // The squared distance from (x, y) to unit i is (x - i)^2 + y^2. The y part is the same for
  // every unit, so x alone decides the winner: the nearest whole number within 0 .. units-1.
  std::vector<std::vector<double>> points;
  for (int i = 0; i < units; ++i) points.push_back({static_cast<double>(i), 0.0});
  return points;
}

TEST(KohonenNetworkTest, ConstructionFollowsTheBuildingProtocol) {
  const int dims[] = {2, 3};
  TKohonenNetwork map(4, 2, dims);
  EXPECT_STREQ("Kohonen", map.GetNetworkType());
  EXPECT_EQ(3, map.numLayers);
  EXPECT_EQ(1, map.inLayer);
  EXPECT_EQ(2, map.outLayer);
  EXPECT_EQ(0, map.layers[0]->numNeurons);
  EXPECT_EQ(4, map.layers[1]->numNeurons);
  EXPECT_EQ(6, map.layers[2]->numNeurons);
  EXPECT_STREQ("Input", map.layers[1]->GetLayerType());
  EXPECT_STREQ("Simple", map.layers[2]->GetLayerType());
  EXPECT_STREQ("FullyConnected", map.priv_conns_index[2][1]->GetConnectionsNType());
  // 4 inputs times 6 units make 24, so no other pair of layers may carry weights.
  EXPECT_EQ(24, map.GetNumWeights(FMaskExists));
  int got[2] = {0, 0};
  map.GetDimensions(got);
  EXPECT_EQ(2, got[0]);
  EXPECT_EQ(3, got[1]);
  // A plain connected network must report another type name, or the two kinds could not be told
  // apart by it.
  TConnectedNetwork connected(3);
  EXPECT_STRNE(connected.GetNetworkType(), map.GetNetworkType());
}

TEST(KohonenNetworkTest, RandomizeDrawsOnlyTheMapBlockInStorageOrder) {
  const int dims[] = {3};
  TKohonenNetwork map(2, 1, dims);
  // The state has to be copied before Randomize draws; from then on `expected` replays the same
  // sequence on its own.
  TRandom expected(ProcessRandom().State());
  map.Randomize(-1.0, 1.0);
  TBasicConnections* block = map.priv_conns_index[2][1];
  // The loop order is part of the check: all inputs of unit 0 take the first draws, then those of
  // unit 1. Swapping the loops would pair the draws with the wrong weights.
  for (int unit = 0; unit < 3; ++unit)
    for (int input = 0; input < 2; ++input)
      EXPECT_EQ(UniformFromDraw(expected.Next(), -1.0, 1.0), *block->GetWeightPtr(input, unit));
  // Equal states after six replayed draws show that Randomize drew once per weight and for nothing
  // else.
  EXPECT_EQ(expected.State(), ProcessRandom().State());
}

// `index` and `coordinates` name the same unit of the grid `dims`, so each case can be checked in
// both directions.
struct GridCase {
  std::vector<int> dims;
  int index;
  std::vector<int> coordinates;
};

TEST(KohonenNetworkTest, UnitIndexAndCoordinatesAreInverse) {
  // For sizes {2, 3, 4}, coordinates (1, 0, 1) give (1*3 + 0)*4 + 1 = 13. For {4, 1, 2}, (2, 0, 1)
  // gives (2*1 + 0)*2 + 1 = 5, so a dimension of size 1 leaves the index as it was.
  const GridCase cases[] = {
      {{5}, 0, {0}},           {{5}, 4, {4}},           {{2, 3}, 4, {1, 1}},
      {{2, 3}, 5, {1, 2}},     {{2, 3}, 2, {0, 2}},     {{2, 3, 4}, 0, {0, 0, 0}},
      {{2, 3, 4}, 23, {1, 2, 3}}, {{2, 3, 4}, 13, {1, 0, 1}}, {{4, 1, 2}, 5, {2, 0, 1}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " in a grid of " << c.dims.size());
    std::vector<std::vector<double>> points(1, std::vector<double>(1, 0.0));
    TKohonenNetwork map(1, static_cast<int>(c.dims.size()), c.dims.data());
    std::vector<int> got(c.dims.size());
    map.UnitCoordinates(got.data(), c.index);
    EXPECT_EQ(c.coordinates, got);
    EXPECT_EQ(c.index, map.UnitIndex(c.coordinates.data()));
    // The free function must agree with the member, since it serves callers that have a list of
    // sizes but no map.
    EXPECT_EQ(c.index, UnitIndexOf(static_cast<int>(c.dims.size()), c.dims.data(),
                                   c.coordinates.data()));
  }
}

TEST(KohonenNetworkTest, FindWinnerTakesTheNearestAndTheLowerIndexOnTies) {
  // Units 1 and 3 share the point (2, 0). The row (1.9, 0.1) is at 0.01 + 0.01 = 0.02 from both
  // and at 1.62 from unit 2, so the lower index of the pair must win.
  auto map = MakeMap({4}, {{0.0, 0.0}, {2.0, 0.0}, {1.0, 1.0}, {2.0, 0.0}});
  double output[2];
  const double row[] = {1.9, 0.1};
  EXPECT_EQ(1, map->FindWinner(row, output));
  EXPECT_EQ(2.0, output[0]);
  EXPECT_EQ(0.0, output[1]);
  // (1, 0) is at distance 1 from units 0, 1 and 2 alike.
  const double tie[] = {1.0, 0.0};
  EXPECT_EQ(0, map->FindWinner(tie, output));
  double propagated[2];
  // Propagate gives only the weight vector, so agreement with FindWinner shows in the output and
  // not in an index.
  map->Propagate(row, propagated);
  EXPECT_EQ(2.0, propagated[0]);
}

TEST(KohonenNetworkTest, BuildMapCountsTheFirstLabelAndMergesTexts) {
  // Unit 0 wins rows labelled a, b, a (the second row also carries x, which
  // does not count); unit 3 wins one row labelled c; a row without labels
  // wins unit 5 and adds nothing.
  auto map = MakeMap({2, 3}, LinePoints(6));
  auto table = MakeTable({{{0.1, 0.0}, {"a"}},
                          {{-0.2, 0.1}, {"b", "x"}},
                          {{3.0, 0.2}, {"c"}},
                          {{0.0, 0.0}, {"a"}},
                          {{5.0, 0.0}, {}}});
  // BuildMap destroys the structure it is given at once, so it is handed over as a bare new and
  // must not be touched or deleted here.
  std::unique_ptr<Data> result(map->BuildMap(table.get(), new TKQstructure("ignored")));
  // Units that won nothing still get a row; that keeps row number and unit index equal.
  EXPECT_EQ(6, result->GetNumRows());
  EXPECT_EQ(6, result->GetNumDataRows());
  EXPECT_EQ(2, result->GetNumInputs());
  EXPECT_EQ(0, result->GetNumOutputs());
  EXPECT_EQ("0 0 | a=2 b=1\n"
            "0 1 |\n"
            "0 2 |\n"
            "1 0 | c=1\n"
            "1 1 |\n"
            "1 2 |\n",
            Describe(*result));
}

TEST(KohonenNetworkTest, BuildMapSumsWeightsAndKeepsCaseDistinctTexts) {
  auto map = MakeMap({2}, LinePoints(2));
  auto table = std::make_unique<Data>(4, 2, 0, true);
  const double row[] = {0.0, 0.0};
  // All four rows fall on unit 0. Texts that differ only in case stay apart: Cat gets 0.5 + 0.25 =
  // 0.75 and cat gets 1 + 2 = 3, in order of first appearance.
  const char* texts[] = {"Cat", "cat", "Cat", "cat"};
  const double weights[] = {0.5, 1.0, 0.25, 2.0};
  for (int r = 0; r < 4; ++r) {
    TLabelList list(texts[r], weights[r]);
    table->AppendRow(row, nullptr, &list);
  }
  std::unique_ptr<Data> result(map->BuildMap(table.get(), nullptr));
  EXPECT_EQ("0 | Cat=0.75 cat=3\n1 |\n", Describe(*result));
}

// Weights add up in row order: 1e16 + 1 rounds back to 1e16, so the sum is
// 1, where adding the two ones first would give 2.
TEST(KohonenNetworkTest, BuildMapSumsWeightsInRowOrder) {
  auto map = MakeMap({2}, LinePoints(2));
  auto table = std::make_unique<Data>(4, 2, 0, true);
  const double row[] = {0.0, 0.0};
  // The running sum is 1e16, 1e16, 0, 1, so only the last row's weight is left.
  for (const double weight : {1e16, 1.0, -1e16, 1.0}) {
    const TLabelList list("w", weight);
    table->AppendRow(row, nullptr, &list);
  }
  std::unique_ptr<Data> result(map->BuildMap(table.get(), nullptr));
  EXPECT_EQ("0 | w=1\n1 |\n", Describe(*result));
}

TEST(KohonenNetworkTest, OneDimensionalMapRowsCountUp) {
  // With one dimension the coordinate is the unit index itself.
  auto map = MakeMap({5}, LinePoints(5));
  auto table = MakeTable({{{4.0, 0.0}, {"z"}}});
  std::unique_ptr<Data> result(map->BuildMap(table.get(), nullptr));
  EXPECT_EQ("0 |\n1 |\n2 |\n3 |\n4 | z=1\n", Describe(*result));
}

// The packed search behind BuildMap against a brute-force nearest unit,
// on many rows whose first labels name their expected winner.
TEST(KohonenNetworkTest, BuildMapAgreesWithBruteForceOnRandomData) {
  // The fixed seed makes runs repeatable. The expected winners are computed from the drawn values,
  // so the test holds for whatever numbers the distribution yields.
  std::mt19937_64 gen(99);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int inputs : {1, 3, 7, 65}) {
    SCOPED_TRACE(inputs);
    const std::vector<int> dims = {5, 7};  // 35 units: not a multiple of a vector
    std::vector<std::vector<double>> points(35, std::vector<double>(inputs));
    for (auto& p : points)
      for (double& v : p) v = value(gen);
    points[20] = points[3];  // duplicated units tie: the lower one must win
    auto map = MakeMap(dims, points);
    const int rows = 301;
    auto table = std::make_unique<Data>(rows, inputs, 0, true);
    std::vector<int> expectedWins(35, 0);
    std::vector<double> row(inputs);
    for (int r = 0; r < rows; ++r) {
      for (double& v : row) v = value(gen);
      // Rows 0, 10, ..., 300 are exact copies of unit 3's point. They lie at distance 0 from units
      // 3 and 20 alike, so the tie really occurs, 31 times.
      if (r % 10 == 0) row = points[3];
      // The limit matches the map's own. Inputs and weights lie in [-1, 1], so the largest
      // distance is 65 * 4 = 260 and `winner` cannot stay -1.
      double best = 1e30;
      int winner = -1;
      for (int i = 0; i < 35; ++i) {
        double d = 0.0;
        // Adding up in input order matters, since another order can round differently and change
        // which of two close units is nearer.
        for (int j = 0; j < inputs; ++j) d += (row[j] - points[i][j]) * (row[j] - points[i][j]);
        // Strictly less keeps the earlier unit on a tie.
        if (d < best) {
          best = d;
          winner = i;
        }
      }
      ++expectedWins[winner];
      // The same text with weight 1.0 on every row merges into one label per unit, whose weight is
      // then the number of rows won.
      TLabelList list("row", 1.0);
      table->AppendRow(row.data(), nullptr, &list);
    }
    std::unique_ptr<Data> result(map->BuildMap(table.get(), nullptr));
    for (int unit = 0; unit < 35; ++unit) {
      const TLabelList* labels = nullptr;
      static_cast<const Data&>(*result).GetLabels(unit, labels);
      // A unit without wins has an empty list, so labels[0] may be read only after the count is
      // checked.
      const double wins = labels->count == 0 ? 0.0 : labels->labels[0].weight;
      EXPECT_EQ(expectedWins[unit], wins) << "unit " << unit;
    }
    // Guards the reference search itself: the duplicate of unit 3 must lose every tie there too.
    EXPECT_EQ(0, expectedWins[20]);
  }
}

TEST(KohonenNetworkTest, ClassifyLabelClassifiedAndMapDimensionsRoundTrip) {
  auto map = MakeMap({2, 3}, LinePoints(6));
  auto table = MakeTable({{{5.1, 0.0}, {"five"}}, {{1.2, 0.0}, {"one"}}, {{3.0, 0.0}, {"three"}}});
  std::unique_ptr<Data> mapTable(map->BuildMap(table.get(), nullptr));
  std::unique_ptr<Data> classified(map->Classify(table.get(), nullptr));
  ASSERT_EQ(2, classified->GetNumInputs());
  ASSERT_EQ(2, classified->GetNumOutputs());
  // On the line the rows fall to units 5, 1 and 3. In the 2 x 3 grid these are (1, 2), (0, 1) and
  // (1, 0), for example 1*3 + 2 = 5.
  const double expected[3][2] = {{1, 2}, {0, 1}, {1, 0}};
  for (int r = 0; r < 3; ++r) {
    double in0 = 0.0, out0 = 0.0, out1 = 0.0;
    classified->GetInputDatum(r, 0, in0);
    classified->GetOutputDatum(r, 0, out0);
    classified->GetOutputDatum(r, 1, out1);
    EXPECT_EQ(expected[r][0], out0) << "row " << r;
    EXPECT_EQ(expected[r][1], out1) << "row " << r;
  }
  int dims[2] = {0, 0};
  GetMapDimensions(mapTable.get(), dims);
  EXPECT_EQ(2, dims[0]);
  EXPECT_EQ(3, dims[1]);
  // Each of the three units won one row, so every row gets its own label back. The grid is not
  // passed in; it comes from the map table.
  std::unique_ptr<Data> labelled(LabelClassified(classified.get(), mapTable.get()));
  EXPECT_EQ("| five=1\n| one=1\n| three=1\n", Describe(*labelled));
}

TEST(KohonenNetworkTest, MapDimensionsOfThreeDimensionalAndLinearMaps) {
  // In {3, 1} the size 1 comes last, where the sizes can still be derived; the next test puts it
  // first.
  for (const std::vector<int>& dims : {std::vector<int>{2, 3, 4}, std::vector<int>{7},
                                       std::vector<int>{3, 1}}) {
    int units = 1;
    for (int d : dims) units *= d;
    // All weights are 0.0, so unit 0 wins the only row. The sizes must come from the coordinates
    // and not from the labels.
    auto map = MakeMap(dims, std::vector<std::vector<double>>(units, std::vector<double>{0.0}));
    auto table = MakeTable({{{0.0}, {"x"}}});
    std::unique_ptr<Data> mapTable(map->BuildMap(table.get(), nullptr));
    std::vector<int> got(dims.size());
    GetMapDimensions(mapTable.get(), got.data());
    EXPECT_EQ(dims, got);
  }
}

TEST(KohonenNetworkTest, MapDimensionsOfAnUnderivableGridAreRejectedByTheTable) {
  // A size-1 dimension before the last leaves no row where the scan stops.
  auto map = MakeMap({1, 3}, LinePoints(3));
  auto table = MakeTable({{{0.0, 0.0}, {"x"}}});
  std::unique_ptr<Data> mapTable(map->BuildMap(table.get(), nullptr));
  int dims[2];
  // The error comes from the table's own range check, so the location names Data::GetInputDatum
  // and not GetMapDimensions.
  try {
    GetMapDimensions(mapTable.get(), dims);
    ADD_FAILURE() << "no exception";
  } catch (const TException& e) {
    EXPECT_EQ("Invalid Data Row", e.message.value());
    EXPECT_EQ("Data::GetInputDatum", e.location.value());
  }
}

TEST(KohonenNetworkTest, LabelClassifiedWithTruncatesTowardZero) {
  auto mapTable = std::make_unique<Data>(4, 2, 0, true);
  const char* names[] = {"u0", "u1", "u2", "u3"};
  for (int u = 0; u < 4; ++u) {
    // Unit u of a 2 x 2 grid has coordinates (u / 2, u % 2), so row u of the map table describes
    // unit u, as in a table made by BuildMap.
    const double coordinates[] = {static_cast<double>(u / 2), static_cast<double>(u % 2)};
    TLabelList list(names[u], 1.0);
    mapTable->AppendRow(coordinates, nullptr, &list);
  }
  auto classified = std::make_unique<Data>(3, 1, 2, false);
  const double in[] = {0.0};
  // Cut toward zero, (1.9, -0.5) becomes (1, 0), unit 2; (0.99, 1.2) becomes (0, 1), unit 1;
  // (-0.7, 0.0) becomes (0, 0), unit 0. Rounding down would turn -0.5 into -1, and rounding to
  // nearest would turn 1.9 into 2.
  const double outs[3][2] = {{1.9, -0.5}, {0.99, 1.2}, {-0.7, 0.0}};
  for (const auto& out : outs) classified->AppendRow(in, out, nullptr);
  const int dims[] = {2, 2};
  std::unique_ptr<Data> labelled(LabelClassifiedWith(classified.get(), mapTable.get(), 2, dims));
  EXPECT_EQ("| u2=1\n| u1=1\n| u0=1\n", Describe(*labelled));

  // Coordinates off the map, or no number at all, name no unit.
  for (const double bad : {7.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    auto off = std::make_unique<Data>(1, 1, 2, false);
    const double out[] = {bad, 0.0};
    off->AppendRow(in, out, nullptr);
    try {
      std::unique_ptr<Data> none(LabelClassifiedWith(off.get(), mapTable.get(), 2, dims));
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const TException& e) {
      EXPECT_EQ("Data::GetLabels", e.location.value());
    }
  }
}

TEST(KohonenNetworkTest, QuantizeGivesEachRowItsWinnersWeights) {
  // The row (0.9, 1.2) is at 0.01 + 0.04 = 0.05 from unit 1 and at 1.85 from unit 2. The row (5,
  // 5) lies outside the map and still gets its nearest unit, 2.
  auto map = MakeMap({3}, {{0.0, 0.0}, {1.0, 1.0}, {2.0, 2.0}});
  auto table = MakeTable({{{0.9, 1.2}, {}}, {{5.0, 5.0}, {}}});
  std::unique_ptr<Data> quantized(Quantize(map.get(), table.get()));
  ASSERT_EQ(2, quantized->GetNumInputs());
  // Two outputs, one per weight; Classify would give one here, the single grid coordinate.
  ASSERT_EQ(2, quantized->GetNumOutputs());
  double values[2];
  quantized->GetInputRow(0, values);
  EXPECT_EQ(0.9, values[0]);
  quantized->GetOutputRow(0, values);
  EXPECT_EQ(1.0, values[0]);
  EXPECT_EQ(1.0, values[1]);
  quantized->GetOutputRow(1, values);
  EXPECT_EQ(2.0, values[0]);
}

// What a user's table or a damaged map gets instead of a read past a buffer.
TEST(KohonenNetworkTest, BadTablesAndMapsAreRejectedWithTExceptions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case owns its map and table. The unique_ptr members make it move-only, hence the
  // std::move calls where an object is changed before it is added.
  struct Case {
    const char* what;
    std::unique_ptr<TKohonenNetwork> map;
    std::unique_ptr<Data> table;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"three inputs for a map of two", MakeMap({2}, LinePoints(2)),
                   MakeTable({{{0.0, 0.0, 0.0}, {"a"}}}), "Data Inputs Do Not Match Network"});
  cases.push_back({"one input for a map of two", MakeMap({2}, LinePoints(2)),
                   MakeTable({{{0.0}, {"a"}}}), "Data Inputs Do Not Match Network"});
  cases.push_back({"a table without labels", MakeMap({2}, LinePoints(2)),
                   MakeTable({{{0.0, 0.0}, {}}}, false), "Data Has No Labels"});
  cases.push_back({"a NaN input", MakeMap({2}, LinePoints(2)),
                   MakeTable({{{0.0, 0.0}, {"a"}}, {{nan, 0.0}, {"b"}}}), "No Winning Unit"});
  cases.push_back({"an infinite input", MakeMap({2}, LinePoints(2)),
                   MakeTable({{{inf, 0.0}, {"a"}}}), "No Winning Unit"});
  // The squared distance is about 1e32, above the 1e30 limit, although the input is finite.
  cases.push_back({"no unit within 1e30", MakeMap({2}, LinePoints(2)),
                   MakeTable({{{1e16, 0.0}, {"a"}}}), "No Winning Unit"});
  {
    // Rows would arrive three values wide; 64 of them reach the end of the
    // buffers that batches of rows share.
    auto selected = MakeTable(std::vector<Row>(64, Row{{0.0, 0.0}, {"a"}}));
    const int columns[] = {0, 1, 1};
    selected->SetInputSelection(3, columns);
    cases.push_back({"an input selection three wide", MakeMap({2}, LinePoints(2)),
                     std::move(selected), "Data Inputs Do Not Match Network"});
  }
  auto wrongGrid = MakeMap({2, 3}, LinePoints(6));
  const int five[] = {5};
  // The new grid has 5 cells while the map layer keeps its 6 units.
  wrongGrid->SetDimensions(1, five);
  cases.push_back({"five cells for six units", std::move(wrongGrid),
                   MakeTable({{{0.0, 0.0}, {"a"}}}), "Invalid Map"});
  auto noGrid = MakeMap({2}, LinePoints(2));
  noGrid->SetDimensions(0, nullptr);
  cases.push_back({"no dimensions", std::move(noGrid), MakeTable({{{0.0, 0.0}, {"a"}}}),
                   "Invalid Map"});
  auto zeroSize = MakeMap({2}, LinePoints(2));
  const int zeroAndTwo[] = {0, 2};
  // The product 0 * 2 is 0 and cannot match the two units.
  zeroSize->SetDimensions(2, zeroAndTwo);
  cases.push_back({"a dimension of size 0", std::move(zeroSize),
                   MakeTable({{{0.0, 0.0}, {"a"}}}), "Invalid Map"});
  auto movedInputs = MakeMap({2}, LinePoints(2));
  movedInputs->inLayer = 2;  // rows would be sized by the map layer
  cases.push_back({"the map layer named the input layer", std::move(movedInputs),
                   MakeTable({{{0.0, 0.0}, {"a"}}}), "Invalid Map"});
  auto unweighted = MakeMap({2}, LinePoints(2));
  // The block must go only after MakeMap has written its weights through it.
  unweighted->Disconnect(1, 2);
  cases.push_back({"no weight block", std::move(unweighted), MakeTable({{{0.0, 0.0}, {"a"}}}),
                   "Invalid Map"});

  // The three operations run on the same map and table in turn, so a rejected call must leave both
  // fit for the next one.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      std::unique_ptr<Data> result(c.map->BuildMap(c.table.get(), nullptr));
      ADD_FAILURE() << "BuildMap: no exception";
    } catch (const TException& e) {
      EXPECT_EQ(c.message, e.message.value());
      EXPECT_EQ("Bad Parameter", e.category.value());
      EXPECT_EQ("TKohonenNetwork::BuildMap", e.location.value());
    }
    // The jump passes over Quantize as well, which does not need labels either.
    if (std::string(c.message) == "Data Has No Labels") continue;  // Classify needs none
    try {
      std::unique_ptr<Data> result(c.map->Classify(c.table.get(), nullptr));
      ADD_FAILURE() << "Classify: no exception";
    } catch (const TException& e) {
      EXPECT_EQ(c.message, e.message.value());
      EXPECT_EQ("TKohonenNetwork::Classify", e.location.value());
    }
    try {
      std::unique_ptr<Data> result(Quantize(c.map.get(), c.table.get()));
      ADD_FAILURE() << "Quantize: no exception";
    } catch (const TException& e) {
      // Only the message is compared for Quantize; its location is checked in the next test.
      EXPECT_EQ(c.message, e.message.value());
    }
  }
}

TEST(KohonenNetworkTest, QuantizeOfAnyNetworkRejectsRowsWiderThanItsInputs) {
  const int sizes[] = {0, 2, 2};
  TConnectedNetwork net(3, sizes);
  net.layers[2]->SetActivationFunction(ActLinear);
  net.Connect(1, 2);
  auto table = MakeTable({{{1.0, 2.0}, {}}}, false);
  // Three entries select three values from a two-column table, with column 1 read twice, so rows
  // come out wider than the network's two inputs.
  const int columns[] = {1, 0, 1};
  table->SetInputSelection(3, columns);
  try {
    std::unique_ptr<Data> result(Quantize(&net, table.get()));
    ADD_FAILURE() << "no exception";
  } catch (const TException& e) {
    EXPECT_EQ("Data Inputs Do Not Match Network", e.message.value());
    EXPECT_EQ("Quantize", e.location.value());
  }
  // A selection as wide as the network's inputs is read in selection order.
  table->SetInputSelection(2, columns);
  std::unique_ptr<Data> result(Quantize(&net, table.get()));
  double inputs[2];
  result->GetInputRow(0, inputs);
  EXPECT_EQ(2.0, inputs[0]);
  EXPECT_EQ(1.0, inputs[1]);
}

TEST(KohonenNetworkTest, ARejectedRowIsNamedInTheDetails) {
  auto map = MakeMap({2}, LinePoints(2));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto table = MakeTable({{{0.0, 0.0}, {"a"}}, {{0.0, 0.0}, {"a"}}, {{0.0, nan}, {"b"}}});
  try {
    std::unique_ptr<Data> result(map->BuildMap(table.get(), nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const TException& e) {
    // A fatal check, because the next line follows the pointer.
    ASSERT_NE(nullptr, e.details);
    // Slots count from 0, so the third row is 2; the number is held as text.
    EXPECT_EQ("2", e.details->Get("row")->head);
  }
}

TEST(KohonenNetworkDeathTest, AssertedPreconditions) {
  auto map = MakeMap({2}, LinePoints(2));
  double output[2];
  // The same distance that makes BuildMap throw is an assertion in FindWinner, which does not
  // screen its row first.
  const double far[] = {1e16, 0.0};
  EXPECT_EXIT(map->FindWinner(far, output), testing::ExitedWithCode(3),
              "Assertion failed: bestsofar >= 0, file KohonenNetwork\\.cpp, line ");
  // EXPECT_EXIT runs its statement in a child process, but this call runs in the test itself, so
  // the map has no dimensions for all checks that follow.
  map->SetDimensions(0, nullptr);
  int coordinates[1] = {0};
  EXPECT_EXIT(map->UnitIndex(coordinates), testing::ExitedWithCode(3),
              "Assertion failed: dims != 0, file KohonenNetwork\\.cpp");
  EXPECT_EXIT(map->UnitCoordinates(coordinates, 0), testing::ExitedWithCode(3),
              "Assertion failed: dims != 0, file KohonenNetwork\\.cpp");
  // The null table has to be noticed before the map is examined: without dimensions the map would
  // be rejected with a TException instead.
  EXPECT_EXIT(Quantize(map.get(), nullptr), testing::ExitedWithCode(3),
              "Assertion failed: in != nil, file KohonenNetwork\\.cpp");
  EXPECT_EXIT(map->SetDimensions(2, nullptr), testing::ExitedWithCode(3),
              "Assertion failed: parameters != NULL, file KohonenNetwork\\.cpp");

  // No rows are appended to these tables; the shapes alone must trigger the assertions. Here the
  // map table has three coordinate columns against two classified outputs.
  Data classified(1, 1, 2, false);
  Data mapTable(4, 3, 0, true);
  const int dims[] = {2, 2};
  EXPECT_EXIT(LabelClassifiedWith(&classified, &mapTable, 2, dims), testing::ExitedWithCode(3),
              "Assertion failed: Map -> GetNumInputs\\(\\) == dimnum, file ");
  Data mapTable2(4, 2, 0, true);
  // The column counts now agree at 2, but the caller claims 3 dimensions. `dims` has only two
  // entries, so the check must come before a third is read.
  EXPECT_EXIT(LabelClassifiedWith(&classified, &mapTable2, 3, dims), testing::ExitedWithCode(3),
              "Assertion failed: dimnum == dimnumber, file ");
}

}  // namespace

namespace {

// A column selection can make a cursor read wider than the table's columns;
// the coordinates are then the first selected outputs.
TEST(KohonenNetworkTest, LabelClassifiedWithReadsSelectedOutputsSafely) {
  auto mapTable = std::make_unique<Data>(4, 2, 0, true);
  const char* names[] = {"u0", "u1", "u2", "u3"};
  for (int u = 0; u < 4; ++u) {
    const double coordinates[] = {static_cast<double>(u / 2), static_cast<double>(u % 2)};
    TLabelList list(names[u], 1.0);
    mapTable->AppendRow(coordinates, nullptr, &list);
  }
  auto classified = std::make_unique<Data>(1, 1, 2, false);
  const double in[] = {0.0};
  const double out[] = {0.0, 1.0};
  classified->AppendRow(in, out, nullptr);
  const int inputColumns[] = {0, 0, 0, 0, 0, 0, 0, 0};
  // The first two entries, 1 and 0, turn the stored outputs (0, 1) into (1, 0), which is unit 1*2
  // + 0 = 2. Without the selection the row would name unit 1.
  const int outputColumns[] = {1, 0, 1, 1, 1, 1, 1, 1, 1};
  classified->SetColumnSelection(8, inputColumns, 9, outputColumns);
  // The read widths follow the selections, 8 and 9, and not the stored 1 and 2 columns, so a row
  // buffer sized by the stored columns would be too small.
  EXPECT_EQ(8, classified->GetNumReadInputs());
  EXPECT_EQ(9, classified->GetNumReadOutputs());
  const int dims[] = {2, 2};
  std::unique_ptr<Data> labelled(LabelClassifiedWith(classified.get(), mapTable.get(), 2, dims));
  EXPECT_EQ("| u2=1\n", Describe(*labelled));  // selected outputs (1, 0): unit 2
}

}  // namespace

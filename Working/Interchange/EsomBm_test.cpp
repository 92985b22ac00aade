#include "EsomBm.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "CsvFile.h"
#include "MapGrid.h"
#include "TableText_test.h"

namespace {

// The plain rule the map's winner must equal: the nearest unit by squared
// distance summed in input order, the lowest index on ties.
int PlainWinner(const TKohonenNetwork& map, const std::vector<double>& row) {
  int best = -1;
  double bestDistance = 0;
  for (int unit = 0; unit < MapUnits(map); ++unit) {
    double d = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const double diff = row[i] - UnitWeight(map, unit, static_cast<int>(i));
      d += diff * diff;
    }
    if (best < 0 || d < bestDistance) {
      best = unit;
      bestDistance = d;
    }
  }
  return best;
}

TEST(EsomBm, WritesTheLowestIndexWinnerCountingFromZero) {
  const std::unique_ptr<TKohonenNetwork> map = NewGridMap(2, 3, 2, 0);
  // Units 1 and 4 share a weight vector, so rows near it tie.
  const double weights[6][2] = {{0, 0}, {1, 1}, {2, 0}, {0, 2}, {1, 1}, {2, 2}};
  for (int u = 0; u < 6; ++u)
    for (int i = 0; i < 2; ++i) SetUnitWeight(*map, u, i, weights[u][i]);
  const std::string csv = "0,0\n1,1\n1.1,0.9\n2,2.1\n0.2,1.9\n1.5,0.4\n";
  TCsvSource source(OpenTextInput(csv), {});
  std::ostringstream out;
  WriteEsomBm(*map, source, out);

  std::string expected = "% 2 3\n% 6\n";
  TRow row;
  source.Rewind();
  for (int key = 1; source.Next(row); ++key) {
    const int unit = PlainWinner(*map, row.values);
    expected += std::to_string(key) + "\t" + std::to_string(unit / 3) + "\t" + std::to_string(unit % 3) + "\n";
  }
  EXPECT_EQ(expected, out.str());
  EXPECT_NE(std::string::npos, out.str().find("2\t0\t1\n"));  // the tie went to unit 1, not 4
}

TEST(EsomBm, RefusesDataThatDoesNotFitTheMap) {
  const std::unique_ptr<TKohonenNetwork> map = NewGridMap(1, 2, 3, 0);
  TCsvSource source(OpenTextInput("1,2\n"), {});
  std::ostringstream out;
  EXPECT_EQ("the data has 2 inputs, the map 3 @0:0", ErrorOf([&] { WriteEsomBm(*map, source, out); }));
}

}  // namespace

/*
 * Checks the copying and measuring of rows on a table that has wrapped round, and the principal
 * axes on points whose answer is known by hand.
 */
#include "TrainingSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Data.h"
#include "TrainingFixture.h"

namespace {

TEST(TrainingSetTest, TakesStoredRowsOldestFirstAndFindsBadValues) {
  Data table(3, 2, 1, true);
  for (int r = 1; r <= 4; ++r) {  // the fourth row takes the first row's slot
    const double in[] = {double(r), -double(r)};
    const double out[] = {100.0};
    table.AppendRow(in, out, nullptr);
  }
  const TTrainingSet set(table);
  ASSERT_EQ(3, set.Rows());
  ASSERT_EQ(2, set.Inputs());
  EXPECT_EQ(2.0, set.Row(0)[0]);
  // Row 1 was overwritten, so rows 2, 3 and 4 remain and the newest comes last.
  EXPECT_EQ(-4.0, set.Row(2)[1]);
  EXPECT_EQ(-1, set.FirstNonFiniteRow());
  // The inputs run from 2 to 4 and from -4 to -2.
  EXPECT_EQ(2.0 * 2.0 + 2.0 * 2.0, set.SquaredSpan());

  // Two rows are bad, NaN before infinity; the earlier index is expected.
  const TTrainingSet bad = MakeSet({{0.0, 1.0}, {2.0, 3.0}, {std::nan(""), 0.0}, {INFINITY, 0.0}});
  EXPECT_EQ(2, bad.FirstNonFiniteRow());
}

TEST(PrincipalAxesTest, FindsTheDirectionOfSpreadPointingPositive) {
  // Points along -(3, 4) / 5 at distances -2, -1, 0, 1, 2 from (1, 1).
  Points rows;
  for (int k = -2; k <= 2; ++k) rows.push_back({1 - 0.6 * k, 1 - 0.8 * k});
  const TPrincipalAxes axes = PrincipalAxes(MakeSet(rows));
  ASSERT_EQ(2u, axes.variances.size());
  EXPECT_NEAR(1.0, axes.mean[0], 1e-15);
  EXPECT_NEAR(2.5, axes.variances[0], 1e-12);  // (4 + 1 + 0 + 1 + 4) / 4
  EXPECT_NEAR(0.0, axes.variances[1], 1e-12);
  // The points step towards negative values, so positive components here show that the sign rule
  // was applied.
  EXPECT_NEAR(0.6, axes.axes[0][0], 1e-12);
  EXPECT_NEAR(0.8, axes.axes[0][1], 1e-12);
}

}  // namespace

#include "ConfusionTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TLabelList Labels(const char* first, const char* second = nullptr) {
  TLabelList list(first, 1.0);
  if (second) list.AddLabel(second, 5.0);
  return list;
}

TEST(ConfusionTableTest, CountsRowsByTheirFirstLabelAgainstThePrediction) {
  TConfusionTable table({"a", "b%20c"});
  table.Add(Labels("a"), 0);
  table.Add(Labels("a"), 1);
  table.Add(Labels("b%20c", "a"), 1);  // the first label counts, not the heaviest
  table.Add(Labels("d"), 0);           // a label no unit predicts gets a row at the end
  table.Add(Labels("a"), -1);          // predicted nothing: counts, and is not right
  table.Add(TLabelList(), 0);          // no label: does not count
  table.Add(Labels(nullptr, "d"), 1);  // the first label with text
  EXPECT_EQ(6, table.Labelled());
  EXPECT_EQ(5, table.Predicted());
  EXPECT_EQ(2, table.Right());
  std::ostringstream out;
  table.Write(out);
  EXPECT_EQ("label,a,b c,not predicted\n"
            "a,1,1,1\n"
            "b c,0,1,0\n"
            "d,1,1,0\n",
            out.str());
}

TEST(ConfusionTableTest, PredictedLabelsKeepTheirRowsWithoutRows) {
  TConfusionTable table({"x,y", "z"});
  std::ostringstream out;
  table.Write(out);
  EXPECT_EQ("label,\"x,y\",z,not predicted\n\"x,y\",0,0,0\nz,0,0,0\n", out.str());
  EXPECT_EQ(0, table.Labelled());
}

}  // namespace

/*
 * Tests that a vector is viewed in place as whole rows, and that a data set file is read into
 * values and label lists of matching length. Unreadable files must give an error that names them.
 */
#include <tessel/Table.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tessel/Error.h>

namespace {

TEST(RowsTest, AVectorMakesWholeRowsOrIsRefused) {
  const std::vector<double> values{1, 2, 3, 4, 5, 6};
  const tessel::Rows rows(values, 3);
  EXPECT_EQ(values.data(), rows.values);
  EXPECT_EQ(2u, rows.rows);
  EXPECT_EQ(3u, rows.inputs);
  // An empty vector is allowed and makes 0 rows, as long as the input count is not 0.
  const std::vector<double> none;
  EXPECT_EQ(0u, tessel::Rows(none, 2).rows);
  // Zero inputs are refused outright; six values leave 2 over for rows of 4, and 6 over for rows
  // of 7.
  for (std::size_t inputs : {0u, 4u, 7u}) {
    SCOPED_TRACE(inputs);
    EXPECT_THROW(tessel::Rows(values, inputs), tessel::Error);
  }
}

TEST(ReadTableTest, ReadsInputsAndLabelLists) {
  const tessel::Table table = tessel::ReadTable(TESSEL_EXAMPLES "/labels.dat");
  ASSERT_EQ(10u, table.rows);
  ASSERT_EQ(3u, table.inputs);
  ASSERT_EQ(30u, table.values.size());
  ASSERT_TRUE(table.labelled);
  ASSERT_EQ(10u, table.labels.size());
  // Values 3 to 5 are row 1, as rows of three inputs lie one after another.
  EXPECT_EQ((std::vector<double>{0.9, 0.1, 0}),
            std::vector<double>(table.values.begin() + 3, table.values.begin() + 6));
  ASSERT_EQ(1u, table.labels[0].size());
  EXPECT_EQ("red", table.labels[0][0].text);
  EXPECT_EQ(1.0, table.labels[0][0].weight);
  // Stays false when no orange label is found, so a missing label fails the test as well as a
  // wrong weight.
  bool half = false;  // "orange=0.5"
  for (const auto& list : table.labels)
    for (const tessel::Label& label : list)
      if (label.text == "orange") half = label.weight == 0.5;
  EXPECT_TRUE(half);
  const tessel::Rows view = table.View();
  EXPECT_EQ(table.values.data(), view.values);
  EXPECT_EQ(10u, view.rows);
}

TEST(ReadTableTest, FilesItCannotReadNameTheFile) {
  // The second file exists but holds a map, which must be refused as a data set.
  const std::string files[] = {TESSEL_TESTDATA "/no such file.dat", TESSEL_TESTDATA "/colours.cod",
                               TESSEL_TESTDATA "/malformed.dat"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    try {
      tessel::ReadTable(file);
      ADD_FAILURE() << "no error";
    } catch (const tessel::Error& e) {
      EXPECT_EQ(file, e.File());
      EXPECT_EQ(0u, std::string(e.what()).find(file)) << e.what();
    }
  }
  try {
    tessel::ReadTable(TESSEL_TESTDATA "/malformed.dat");
    ADD_FAILURE() << "no error";
  } catch (const tessel::Error& e) {
    EXPECT_EQ(11, e.Line()) << e.what();
  }
}

}  // namespace

/*
 * Checks what reaches a caller when a call fails: faults thrown inside Translated come out as
 * tessel::Error with their text and place, while running out of memory keeps its own type.
 */
#include <tessel/Error.h>
#include <tessel/Train.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Bridge.h"

namespace {

TEST(ErrorTest, FileFaultsKeepTheirPlacesAndNameTheFileTheCallWasGiven) {
  try {
    tessel::Translated("given.cod", []() -> int {
      throw TArrayFileError("inner.cod, line 3, column 7: bad number", "inner.cod", 3, 7, 1);
    });
    ADD_FAILURE() << "no error";
  } catch (const tessel::Error& e) {
    EXPECT_STREQ("inner.cod, line 3, column 7: bad number", e.what());
    EXPECT_EQ("inner.cod", e.File());
    EXPECT_EQ(3, e.Line());
    EXPECT_EQ(7, e.Column());
    EXPECT_EQ(1, e.Row());
  }
  // A fault thrown without a place takes the file name given to Translated, with line and column 0
  // and row -1 for unknown.
  try {
    tessel::Translated("given.cod", [] { throw TArrayFileError("given.cod: cannot open the file"); });
    ADD_FAILURE() << "no error";
  } catch (const tessel::Error& e) {
    EXPECT_EQ("given.cod", e.File());
    EXPECT_EQ(0, e.Line());
    EXPECT_EQ(0, e.Column());
    EXPECT_EQ(-1, e.Row());
  }
}

TEST(ErrorTest, ValueFaultsNameTheRowsArgumentAndTheRow) {
  try {
    std::vector<double> values(12, 1.0);
    // With two inputs per row, index 9 is the second value of row 9 / 2 = 4.
    values[9] = std::nan("");  // row 4
    tessel::Train(tessel::Rows(values, 2));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {  // what a caller that knows no tessel::Error catches
    const auto* error = dynamic_cast<const tessel::Error*>(&e);
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("rows[4] holds a value that is not a finite number", e.what());
    EXPECT_EQ("", error->File());
    EXPECT_EQ(4, error->Row());
  }
}

// std::bad_alloc is not turned into tessel::Error, so callers must catch it separately.
TEST(ErrorTest, OutOfMemoryPassesAsItIs) {
  EXPECT_THROW(tessel::Translated([] { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace

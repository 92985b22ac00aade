/*
 * Checks how the exception record fills, copies and throws its texts and its structure. Each test
 * builds its own records, so the tests share no state and can run in any order.
 */
#include "Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExceptionTest, ConstructorsFillOnlyWhatTheyAreGiven) {
  const TException none;
  EXPECT_FALSE(none.message || none.category || none.location || none.details);

  const TException messageOnly("Invalid Data Row");
  EXPECT_EQ("Invalid Data Row", messageOnly.message.value());
  EXPECT_FALSE(messageOnly.category);
  EXPECT_FALSE(messageOnly.location);

  const TException withCategory("m", "Bad Parameter");
  EXPECT_EQ("Bad Parameter", withCategory.category.value());
  EXPECT_FALSE(withCategory.location);

  const TException full("Invalid Data Row", "Bad Parameter", "Data::SetRow");
  EXPECT_EQ("Data::SetRow", full.location.value());
  EXPECT_EQ(nullptr, full.details);
}

TEST(ExceptionTest, KeepsPrivateCopiesOfItsTexts) {
  char text[] = "Invalid Data Row";
  const TException e(text, "Bad Parameter", "Data::GetInputDatum");
  // Overwrites the caller's buffer after construction; a record that had kept the pointer would
  // now read "Xnvalid Data Row".
  text[0] = 'X';
  EXPECT_EQ("Invalid Data Row", e.message.value());
}

TEST(ExceptionTest, TakesOverTheStructureAndCopiesItDeeply) {
  TException original("m", "c", "l", MakeError("bad-row"));
  TException copy(original);
  // Ends the test on null, since the lines below dereference the copy's structure.
  ASSERT_NE(nullptr, copy.details);
  EXPECT_NE(original.details.get(), copy.details.get());
  copy.details->SetString("type", "changed");
  EXPECT_EQ("bad-row", original.details->Get("type")->head);

  // Starts with everything absent, so the structure and location checked below can only come from
  // the assignment.
  TException assigned;
  assigned = original;
  EXPECT_EQ("bad-row", assigned.details->Get("type")->head);
  EXPECT_EQ("l", assigned.location.value());
}

TEST(ExceptionTest, ThrownByValueAndCaughtByConstReferenceKeepsItsTexts) {
  try {
    // Being const, the local cannot be moved into the thrown object, so the throw goes through the
    // copy constructor.
    const TException local("Invalid Data Row", "Bad Parameter", "Data::GetInputDatum",
                           MakeError("x"));
    throw local;  // copies; both the local and the thrown record release their own
  } catch (const TException& e) {
    EXPECT_EQ("Invalid Data Row", e.message.value());
    EXPECT_EQ("Bad Parameter", e.category.value());
    EXPECT_EQ("Data::GetInputDatum", e.location.value());
    ASSERT_NE(nullptr, e.details);
    EXPECT_EQ("x", e.details->Get("type")->head);
  }
}

}  // namespace

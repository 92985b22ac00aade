/*
 * Checks that a label list merges equal texts, keeps first-appearance order and owns its texts
 * through growth, copies and moves. Most tests build a list, then compare the one string Show
 * makes of it, which covers order, texts and weights together. Pointer comparisons add what that
 * string cannot tell: whether two labels share a text, and whether an empty list holds no array.
 */
#include "Label.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// "cat:1.5 dog:1"; a label without text shows as "-".
std::string Show(const TLabelList& list) {
  std::ostringstream out;
  for (const TLabel& label : list) {
    // Each label writes at least ":" and its weight, so the position is above 0 from the second
    // label on, even after an empty text.
    if (out.tellp() > 0) out << ' ';
    out << (label.text ? *label.text : "-") << ':' << label.weight;
  }
  return out.str();
}

struct Add {
  const char* text;
  double weight;
};

// The adds go in order into a fresh list; `expected` also names the row when a check fails.
struct AddCase {
  std::vector<Add> adds;
  const char* expected;
};

TEST(LabelListTest, AddLabelMergesEqualTextsExactlyAndKeepsFirstAppearanceOrder) {
  const AddCase cases[] = {
      {{}, ""},
      {{{"cat", 1.0}, {"cat", 1.0}, {"cat", 1.0}}, "cat:3"},
      {{{"cat", 1.0}, {"dog", 1.0}, {"cat", 0.5}}, "cat:1.5 dog:1"},
      {{{"Cat", 1.0}, {"cat", 1.0}, {"CAT", 2.0}, {"cat", 1.0}}, "Cat:1 cat:2 CAT:2"},
      {{{"a", 1.0}, {"b", 2.0}, {"c", 3.0}, {"b", -2.0}}, "a:1 b:0 c:3"},
      // A prefix is a different text, and so is the empty text.
      {{{"ab", 1.0}, {"a", 1.0}, {"", 1.0}, {"abc", 1.0}}, "ab:1 a:1 :1 abc:1"},
      // A missing text is a label of its own, distinct from the empty text.
      {{{nullptr, 1.0}, {"", 1.0}, {nullptr, 2.0}}, "-:3 :1"},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.expected);
    TLabelList list;
    for (const Add& add : c.adds) list.AddLabel(add.text, add.weight);
    EXPECT_EQ(c.expected, Show(list));
    EXPECT_EQ(list.count, static_cast<int>(list.end() - list.begin()));
  }
}

TEST(LabelListTest, KeepsItsOwnCopyOfEveryText) {
  char text[] = "cat";
  TLabelList list(text, 2.5);
  list.AddLabel(text, 1.0);
  // Changes the caller's array only: the stored "cat" stays at 2.5 + 1.0 = 3.5, and "bat" then
  // matches nothing and is appended.
  text[0] = 'b';
  list.AddLabel(text, 1.0);
  EXPECT_EQ("cat:3.5 bat:1", Show(list));
}

TEST(LabelListTest, GrowingHandsTheOldTextsOverWithoutCopyingThem) {
  // A text this long lives on the heap, so moving it keeps its address; a short one sits inside
  // the string object and would change address even when moved.
  TLabelList list("a label text too long for any small-string buffer", 1.0);
  const char* before = list.labels[0].Text();
  list.AddLabel("second", 1.0);
  list.AddLabel("third", 1.0);
  EXPECT_EQ(before, list.labels[0].Text());
}

TEST(LabelListTest, CopiesAreIndependent) {
  TLabelList source;
  source.AddLabel("cat", 1.0);
  source.AddLabel("dog", 2.0);

  TLabelList copy(source);
  copy.AddLabel("cat", 1.0);
  copy.AddLabel("emu", 1.0);
  EXPECT_EQ("cat:1 dog:2", Show(source));
  EXPECT_EQ("cat:2 dog:2 emu:1", Show(copy));
  EXPECT_NE(source.labels[0].Text(), copy.labels[0].Text());

  TLabelList assigned("old", 1.0);
  assigned = source;
  source.AddLabel("dog", 5.0);
  EXPECT_EQ("cat:1 dog:2", Show(assigned));
}

TEST(LabelListTest, AssigningAnEmptyListEmptiesIt) {
  TLabelList list;
  list.AddLabel("a", 1.0);
  list.AddLabel("b", 1.0);
  list.AddLabel("c", 1.0);
  list = TLabelList();
  EXPECT_EQ(0, list.count);
  EXPECT_EQ(nullptr, list.labels);

  const TLabelList empty;
  TLabelList copy(empty);
  EXPECT_EQ(0, copy.count);
  EXPECT_EQ(nullptr, copy.labels);
}

TEST(LabelListTest, SelfAssignmentKeepsTheLabels) {
  TLabelList list("cat", 1.0);
  list.AddLabel("dog", 2.0);
  TLabelList& alias = list;
  // Both sides are one object, so freeing the array before copying from it would lose both labels.
  list = alias;
  EXPECT_EQ("cat:1 dog:2", Show(list));
}

TEST(LabelListTest, MovingLeavesTheSourceEmpty) {
  TLabelList source("cat", 1.0);
  TLabelList moved(std::move(source));
  EXPECT_EQ("cat:1", Show(moved));
  EXPECT_EQ(0, source.count);  // NOLINT(bugprone-use-after-move): state is specified
  EXPECT_EQ("", Show(source));

  TLabelList target("old", 1.0);
  target = std::move(moved);
  EXPECT_EQ("cat:1", Show(target));
  EXPECT_EQ(0, moved.count);  // NOLINT(bugprone-use-after-move)
}

// Readers that merge labels on their own hand the result over whole; an empty
// one keeps the rule that a list of no labels holds no array.
TEST(LabelListTest, TakesMergedLabelsAsTheyStand) {
  std::vector<TLabel> merged;
  merged.emplace_back("dog", 2.0);
  merged.emplace_back(nullptr, 0.5);
  const TLabelList list(std::move(merged));
  EXPECT_EQ("dog:2 -:0.5", Show(list));
  // Braces are needed: with parentheses this would declare a function.
  const TLabelList none{std::vector<TLabel>()};
  EXPECT_EQ(0, none.count);
  EXPECT_EQ(nullptr, none.labels);
}

TEST(LabelTest, DefaultHasNoTextAndWeightZeroAndCopiesAreDeep) {
  const TLabel none;
  EXPECT_FALSE(none.text);
  EXPECT_EQ(nullptr, none.Text());
  EXPECT_EQ(0.0, none.weight);

  TLabel original("cat", 0.25);
  TLabel copy;
  copy = original;
  // Edits the text in place, so a text shared with `copy` would show "dog" there too.
  original.text->assign("dog");
  EXPECT_STREQ("cat", copy.Text());
  EXPECT_EQ(0.25, copy.weight);
}

}  // namespace

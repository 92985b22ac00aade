/*
 * Exercises TKQstructure, a head string with an ordered array of keyword/value pairs, mostly by
 * building a structure and comparing the flat text PairList makes of it. The tests also read head,
 * count and capacity directly, so growth steps and slot order are pinned along with the lookups.
 * The death test at the end expects the process to exit with code 3 and a fixed assertion text.
 */
#include "KQML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// "keyword=head" for every pair, in order, so one string shows order and values.
std::string PairList(const TKQstructure& s) {
  std::string out;
  for (int i = 0; i < s.count; ++i) {
    if (i > 0) out += ' ';
    // Only the head of each value is printed, so pairs nested inside a value do not show.
    out += s.pairs[i].keyword + "=" + s.pairs[i].value->head;
  }
  return out;
}

TEST(KQstructureTest, FreshStructures) {
  TKQstructure plain;
  EXPECT_EQ("unknown", plain.head);
  EXPECT_EQ(16, plain.capacity);
  EXPECT_EQ(0, plain.count);
  TKQstructure named("network");
  EXPECT_EQ("network", named.head);
  EXPECT_EQ(16, named.capacity);
  EXPECT_EQ(nullptr, named.Find("rows"));
}

TEST(KQstructureTest, SeventeenKeywordsGrowOnceAndKeepOrder) {
  TKQstructure s;
  std::string expected;
  for (int i = 0; i < 17; ++i) {
    const std::string key = "k" + std::to_string(i);
    s.SetInteger(key.c_str(), i);
    expected += (i > 0 ? " " : "") + key + "=" + std::to_string(i);
  }
  // Keys k0 to k15 fill the first 16 slots; k16 needs a seventeenth, which takes the capacity to
  // 32.
  EXPECT_EQ(32, s.capacity);
  EXPECT_EQ(17, s.count);
  EXPECT_EQ(expected, PairList(s));
}

TEST(KQstructureTest, StoringUnderAnExistingKeywordReplacesInPlace) {
  TKQstructure s("data");
  s.SetString("rows", "10");
  s.SetString("inputs", "2");
  // ROWS matches rows, so slot 0 gets the new value but keeps the keyword's first spelling.
  s.SetString("ROWS", "11");
  EXPECT_EQ(2, s.count);
  EXPECT_EQ("rows=11 inputs=2", PairList(s));
  EXPECT_EQ("11", s.Find("Rows")->head);
}

TEST(KQstructureTest, FindIsCaseInsensitiveAndGetReturnsTheSameValue) {
  TKQstructure s;
  s.SetString("Type", "bad-header");
  ASSERT_NE(nullptr, s.Find("TYPE"));
  EXPECT_EQ(s.Find("type"), s.Get("tYpE"));
  EXPECT_EQ(nullptr, s.Find("typ"));
}

TEST(KQstructureTest, RemoveMovesTheLastPairIntoTheGap) {
  TKQstructure s;
  s.SetString("a", "1");
  s.SetString("b", "2");
  s.SetString("c", "3");
  // Slot 0 is freed and c, the last pair, moves into it, so pair order is not stable across a
  // Remove.
  s.Remove("A");
  EXPECT_EQ("c=3 b=2", PairList(s));
  s.Remove("missing");
  EXPECT_EQ("c=3 b=2", PairList(s));
  s.Remove("b");
  EXPECT_EQ("c=3", PairList(s));
  s.Remove("c");
  EXPECT_EQ(0, s.count);
  s.SetString("d", "4");  // the slots released by Remove are reusable
  EXPECT_EQ("d=4", PairList(s));
}

TEST(KQstructureTest, TypedSettersStoreTheirFormattedText) {
  TKQstructure s;
  s.SetReal("half", 0.5);
  // This value formats to 28 characters, so the setter cannot assume that numbers are short.
  s.SetReal("big", 1e20);
  s.SetInteger("neg", -3);
  s.SetBoolean("yes", true);
  s.SetBoolean("no", false);
  EXPECT_EQ("half=0.500000 big=100000000000000000000.000000 neg=-3 yes=true no=false",
            PairList(s));
}

TEST(KQstructureTest, CopyIsDeepAndSizedToTheSourceCount) {
  TKQstructure inner("c");
  inner.SetString("d", "e");
  TKQstructure outer("a");
  outer.SetValue("b", new TKQstructure(inner));
  outer.SetString("x", "y");

  TKQstructure copy(outer);
  EXPECT_EQ(2, copy.capacity);
  EXPECT_EQ("b=c x=y", PairList(copy));
  // A copy that shared its value pointers would change outer's nested pair here too.
  copy.Get("b")->SetString("d", "changed");
  copy.head = "z";
  EXPECT_EQ("e", outer.Get("b")->Get("d")->head);
  EXPECT_EQ("a", outer.head);
}

TEST(KQstructureTest, CopyOfAnEmptyStructureGrowsTo16OnFirstInsert) {
  const TKQstructure empty("w");
  TKQstructure copy(empty);
  // Doubling a capacity of 0 would stay at 0, so the first insert has to step to 16 instead.
  EXPECT_EQ(0, copy.capacity);
  copy.SetString("k", "v");
  EXPECT_EQ(16, copy.capacity);
  EXPECT_EQ("k=v", PairList(copy));
}

TEST(KQstructureTest, AssignmentReplacesEverythingAndSelfAssignmentKeepsIt) {
  TKQstructure target("old");
  for (int i = 0; i < 5; ++i) target.SetInteger(("k" + std::to_string(i)).c_str(), i);
  TKQstructure source("new");
  source.SetString("only", "one");
  target = source;
  EXPECT_EQ("new", target.head);
  EXPECT_EQ(1, target.capacity);
  EXPECT_EQ("only=one", PairList(target));

  TKQstructure& alias = target;
  // Source and target are one object; clearing the target before copying would lose its only pair.
  target = alias;
  EXPECT_EQ("only=one", PairList(target));
  EXPECT_EQ(1, target.capacity);
}

TEST(KQstructureTest, AssignmentFromOwnValueCopiesBeforeReleasing) {
  TKQstructure outer("a");
  TKQstructure* inner = new TKQstructure("c");
  inner->SetString("d", "e");
  outer.SetValue("b", inner);
  // The source lives inside outer's own pair b, so releasing the old pairs first would leave
  // nothing valid to copy from.
  outer = *outer.Get("b");
  EXPECT_EQ("c", outer.head);
  EXPECT_EQ("d=e", PairList(outer));
}

TEST(KQstructureTest, MakeErrorBuildsTheErrorMessage) {
  std::unique_ptr<TKQstructure> error(MakeError("bad-header"));
  EXPECT_EQ("error", error->head);
  EXPECT_EQ("type=bad-header", PairList(*error));
  EXPECT_EQ(0, error->Get("type")->count);
}

TEST(KQstructureDeathTest, AbsentValueAndMissingRequiredKeywordAssert) {
  TKQstructure s;
  // The pattern leaves the line number open, but the condition's spelling has to match.
  EXPECT_EXIT(s.SetValue("k", nullptr), testing::ExitedWithCode(3),
              "Assertion failed: newval != NULL, file KQML\\.cpp, line [0-9]+\n"
              "Abnormal program termination");
  EXPECT_EXIT(s.Get("missing"), testing::ExitedWithCode(3),
              "Assertion failed: 0, file KQML\\.cpp, line ");
}

}  // namespace

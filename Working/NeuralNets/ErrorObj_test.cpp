/*
 * Checks the root-mean-square and cross-entropy measures, their weight penalties and the
 * quantization error against values worked out by hand or by a plain reference computation.
 * Penalty descriptions start as text, are parsed into a structure and go either straight to
 * Penalty or through AddPenalty into a measure's running sum. The quantization tests feed small
 * tables through a four-unit map or a linear network and look at both the returned number and what
 * the measure has accumulated. Many comparisons are exact, so the order and grouping of the
 * floating-point operations is part of what is tested. Failing calls are also checked for leaving
 * the measure unchanged.
 */
#include "ErrorObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ConnectedNetwork.h"
#include "Exception.h"
#include "KohonenNetwork.h"

namespace {

using Vector = std::vector<double>;

// ParseMessage takes a cursor variable rather than the text itself, hence the local copy. The
// caller owns the structure through the returned pointer and must keep it alive while a raw
// pointer from get() is in use.
std::unique_ptr<TKQstructure> Parse(const char* text) {
  const char* cursor = text;
  return std::unique_ptr<TKQstructure>(TKQstructure::ParseMessage(cursor));
}

// Both vectors need at least as many values as the measure has outputs, because AddPattern
// receives bare pointers and cannot check a length.
struct Pattern {
  Vector desired;
  Vector actual;
};

// ---------------------------------------------------------------------------
// Root-mean-square error

TEST(ErrorRMSTest, SumsSquaredDifferencesAndRootsTheMeanOverOutputsThenPatterns) {
  struct Case {
    const char* what;
    int outputs;
    std::vector<Pattern> patterns;
    double errorSum;  // summed by hand
    double error;
  };
  // In the first row (1 - 0.5)^2 + (0 - 0.5)^2 = 0.5, and 0.5 / 2 outputs / 1 pattern = 0.25,
  // whose root is 0.5. In the last, 0.5625 + 9 = 9.5625 over one output and two patterns gives
  // 4.78125 under the root.
  const Case cases[] = {
      {"one pattern, two outputs", 2, {{{1.0, 0.0}, {0.5, 0.5}}}, 0.5, 0.5},
      {"three patterns, five outputs", 5,
       {{{1.0, 1.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0}},   // 3
        {{2.0, 1.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0}},   // 5
        {{0.0, 0.0, 0.0, 4.0, 4.0}, {1.0, -1.0, 1.0, 4.0, 4.0}}},  // 3
       11.0, std::sqrt(11.0 / 5 / 3)},
      {"negative values, one output", 1, {{{-0.5}, {0.25}}, {{2.0}, {-1.0}}}, 0.5625 + 9.0,
       std::sqrt(4.78125)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TErrorRMSObj measure(c.outputs);
    for (const Pattern& p : c.patterns) measure.AddPattern(p.desired.data(), p.actual.data());
    const int patterns = static_cast<int>(c.patterns.size());
    // Exact equality works here because the inputs and their squares are all representable in
    // binary, so the sum carries no rounding.
    EXPECT_EQ(c.errorSum, measure.errorSum);
    EXPECT_EQ(patterns, measure.numPatterns);
    EXPECT_EQ(c.outputs, measure.numOutputs);
    EXPECT_EQ(c.error, measure.GetError());
    EXPECT_EQ(measure.GetError(), measure.GetError());  // reading changes nothing
    EXPECT_EQ(c.errorSum, measure.errorSum);
  }
}

TEST(ErrorRMSTest, DividesByTheOutputsBeforeThePatterns) {
  // 11 over 5 outputs and 3 patterns rounds differently in every other order.
  const double expected = std::sqrt(11.0 / 5 / 3);
  // These two guards prove that the chosen numbers can tell the orders apart. If either held
  // equal, the final check would pass for a measure that divides in the wrong order.
  ASSERT_NE(expected, std::sqrt(11.0 / 3 / 5));
  ASSERT_NE(expected, std::sqrt(11.0 / 15));
  TErrorRMSObj measure(5);
  const double zeros[5] = {};
  const double three[5] = {1.0, 1.0, 1.0, 0.0, 0.0};
  const double five[5] = {2.0, 1.0, 0.0, 0.0, 0.0};
  measure.AddPattern(three, zeros);
  measure.AddPattern(five, zeros);
  // The arguments are swapped on purpose: the difference is squared, so its sign does not matter
  // and this pattern adds 3, giving 3 + 5 + 3 = 11.
  measure.AddPattern(zeros, three);
  EXPECT_EQ(expected, measure.GetError());
}

// Nothing compared yet: a defined 0.0, never NaN or infinity.
TEST(ErrorRMSTest, ReportsZeroWhileNothingHasBeenCompared) {
  TErrorRMSObj fresh(3);
  EXPECT_EQ(0.0, fresh.GetError());

  auto penalty = Parse("(QUADPENALTY :EPSILON2 0.5)");
  const double weights[] = {2.0};
  TErrorRMSObj penalised(1);
  // The penalty is 0.5 * 2^2 = 2.0. It goes into the sum although no pattern has arrived, so
  // GetError has to test the pattern count and not the sum.
  penalised.AddPenalty(1, weights, penalty.get());
  EXPECT_EQ(0.0, penalised.GetError());
  EXPECT_EQ(2.0, penalised.errorSum);  // kept for the patterns to come
  const double desired[] = {1.0}, actual[] = {0.0};
  penalised.AddPattern(desired, actual);
  // The pattern adds (1 - 0)^2 = 1 to the waiting 2.0, and 3.0 over one output and one pattern
  // leaves the root of 3.
  EXPECT_EQ(std::sqrt(3.0), penalised.GetError());

  TErrorRMSObj noOutputs(0);
  // With zero outputs there is nothing to read, so null pointers are acceptable, yet the pattern
  // still counts. The pattern count alone therefore does not protect GetError from dividing the
  // 2.0 by zero outputs.
  noOutputs.AddPattern(nullptr, nullptr);
  noOutputs.AddPenalty(1, weights, penalty.get());
  EXPECT_EQ(1, noOutputs.numPatterns);
  EXPECT_EQ(0.0, noOutputs.GetError());
}

// ---------------------------------------------------------------------------
// Cross-entropy

TEST(ErrorCrossEntropyTest, AddsOneTermPerOutput) {
  // The logarithms are given as literals so that the expected terms do not come from the same
  // library call as the measured ones.
  const double ln2 = 0.69314718055994530942;
  const double ln4over3 = 0.28768207245178092744;
  struct Case {
    double t, y, term;
  };
  // With y = 0.5 both logarithms equal -ln 2, so the term is ln 2 whatever t is. At y = 1.0 or 0.0
  // only an exactly equal t is a hit: 0.999 against 1.0 costs the full 1000000.0, just as -1.0
  // does.
  const Case cases[] = {
      {1.0, 0.5, ln2},
      {0.25, 0.5, ln2},
      {0.0, 0.75, 2.0 * ln2},                   // -ln(0.25)
      {0.5, 0.25, 0.5 * (2.0 * ln2 + ln4over3)},  // -0.5 ln(0.25) - 0.5 ln(0.75)
      {1.0, 1.0, 0.0},
      {0.0, 1.0, 1000000.0},
      {0.999, 1.0, 1000000.0},
      {-1.0, 1.0, 1000000.0},
      // The other end of the range, kept free of ln(0) the same way.
      {0.0, 0.0, 0.0},
      {1.0, 0.0, 1000000.0},
      {0.001, 0.0, 1000000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << ", y " << c.y);
    TErrorCrossEntropyObj measure(1);
    measure.AddPattern(&c.t, &c.y);
    // The tolerance allows for last-bit differences in the logarithm. Near 1000000.0 neighbouring
    // doubles lie about 1e-10 apart, so for those rows it amounts to exact equality.
    EXPECT_NEAR(c.term, measure.errorSum, 1e-15);
    // A perfect hit such as t = 1, y = 1 is the risky case: the plain formula would multiply 0 by
    // ln(0), which is minus infinity, and yield NaN.
    EXPECT_FALSE(std::isnan(measure.GetError()));
    EXPECT_EQ(1, measure.numPatterns);
  }
}

TEST(ErrorCrossEntropyTest, ReportsTheSumUndivided) {
  const double ln2 = 0.69314718055994530942;
  TErrorCrossEntropyObj measure(2);
  const double desired1[] = {1.0, 0.0}, actual1[] = {0.5, 0.5};  // ln 2 + ln 2
  const double desired2[] = {1.0, 0.0}, actual2[] = {1.0, 0.0};  // exact at both ends
  const double desired3[] = {0.0, 1.0}, actual3[] = {1.0, 0.5};  // miss + ln 2
  measure.AddPattern(desired1, actual1);
  measure.AddPattern(desired2, actual2);
  measure.AddPattern(desired3, actual3);
  EXPECT_EQ(3, measure.numPatterns);
  // The patterns add 2 ln 2, then 0, then 1000000 + ln 2. The tolerance is wider than in the
  // single-term test because ln 2 is rounded when added to a sum of this size.
  EXPECT_NEAR(1000000.0 + 3.0 * ln2, measure.GetError(), 1e-9);
  EXPECT_EQ(measure.errorSum, measure.GetError());
}

// ---------------------------------------------------------------------------
// Both measures

using MakeMeasure = std::function<std::unique_ptr<TErrorObj>(int)>;
// One measure type as the shared tests see it. The sum is declared in each concrete class and not
// in the base, so reading it needs a downcast; that cast is unchecked, so `make` and `sum` of one
// entry must name the same class.
struct Kind {
  const char* name;
  MakeMeasure make;
  std::function<double(const TErrorObj&)> sum;
};
const Kind kKinds[] = {
    {"RMS", [](int n) { return std::make_unique<TErrorRMSObj>(n); },
     [](const TErrorObj& m) { return static_cast<const TErrorRMSObj&>(m).errorSum; }},
    {"cross-entropy", [](int n) { return std::make_unique<TErrorCrossEntropyObj>(n); },
     [](const TErrorObj& m) { return static_cast<const TErrorCrossEntropyObj&>(m).errorSum; }},
};

TEST(ErrorMeasureTest, ResetEmptiesTheMeasureAndKeepsItsOutputs) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<TErrorObj> measure = kind.make(2);
    std::unique_ptr<TErrorObj> fresh = kind.make(2);
    const double desired[] = {1.0, 0.0}, actual[] = {0.5, 0.25}, other[] = {0.75, 0.5};
    measure->AddPattern(desired, actual);
    measure->AddPattern(desired, actual);
    measure->Reset();
    EXPECT_EQ(2, measure->numOutputs);
    EXPECT_EQ(0, measure->numPatterns);
    EXPECT_EQ(0.0, kind.sum(*measure));
    EXPECT_EQ(0.0, measure->GetError());
    // A pattern different from the earlier ones is used, and the result is compared with a measure
    // that never held anything, so any remainder of the first two patterns would show.
    measure->AddPattern(desired, other);
    fresh->AddPattern(desired, other);
    EXPECT_EQ(fresh->GetError(), measure->GetError());
  }
}

TEST(ErrorMeasureTest, APenaltyJoinsTheSumButNotThePatternCount) {
  const double desired[] = {1.0, 0.0}, actual[] = {0.5, 0.5};
  const double weights[] = {1.0, -1.0};
  auto penalty = Parse("(QUADPENALTY :EPSILON2 0.5)");  // 0.5 * (1 + 1)

  TErrorRMSObj rms(2);
  rms.AddPattern(desired, actual);  // 0.5
  rms.AddPenalty(2, weights, penalty.get());
  // 0.5 from the pattern plus 1.0 from the penalty. The error then becomes the root of 1.5 / 2 / 1
  // = 0.75, so the penalty is averaged along with the squared differences.
  EXPECT_EQ(1.5, rms.errorSum);
  EXPECT_EQ(1, rms.numPatterns);
  EXPECT_EQ(std::sqrt(1.5 / 2 / 1), rms.GetError());

  TErrorCrossEntropyObj entropy(2);
  entropy.AddPattern(desired, actual);
  const double before = entropy.errorSum;
  entropy.AddPenalty(2, weights, penalty.get());
  // Exact equality requires the finished penalty to be added in one step; adding it weight by
  // weight could round differently.
  EXPECT_EQ(before + 1.0, entropy.GetError());
  EXPECT_EQ(1, entropy.numPatterns);

  // A null description counts as no penalty: it adds 0.0 and is not an error.
  entropy.AddPenalty(2, weights, nullptr);
  EXPECT_EQ(before + 1.0, entropy.GetError());
}

// ---------------------------------------------------------------------------
// Penalties

TEST(PenaltyTest, PenaltiesAgainstHandSummedValues) {
  struct Case {
    const char* penalty;  // nullptr: none given
    Vector weights;
    double expected;  // term by term, weights in ascending order
  };
  // With weights 1, -2, 3 the squares are 1, 4 and 9, so EPSILON2 0.5 gives 0.5 * 14 = 7. With
  // EPSILON1 1 and the default BETA of 1 the terms are 1/2, 4/5 and 9/10. BETA alone changes
  // nothing, since both factors default to zero. For LWF, 0.5 * 0.25 = 0.125 is multiplied by 1.5
  // + 2.25 + 0.125 = 3.875.
  const Case cases[] = {
      {nullptr, {1.0, -2.0, 3.0}, 0.0},
      {"NONE", {1.0, -2.0, 3.0}, 0.0},
      {"none", {1.0, -2.0, 3.0}, 0.0},
      {"(nOnE :EPSILON2 5)", {1.0, -2.0, 3.0}, 0.0},
      {"QUADPENALTY", {1.0, -2.0, 3.0}, 0.0},
      {"(quadpenalty :BETA 7)", {1.0, -2.0, 3.0}, 0.0},
      {"(QUADPENALTY :EPSILON2 0.5)", {1.0, -2.0, 3.0}, 0.5 + 2.0 + 4.5},
      {"(QuadPenalty :Epsilon2 0.5 :beta 3)", {1.0, -2.0, 3.0}, 0.5 + 2.0 + 4.5},
      {"(QUADPENALTY :EPSILON1 1)", {1.0, -2.0, 3.0}, 1.0 / 2.0 + 4.0 / 5.0 + 9.0 / 10.0},
      {"(QUADPENALTY :EPSILON1 1 :BETA 2)", {1.0, 3.0}, 2.0 / 3.0 + 18.0 / 19.0},
      {"(QUADPENALTY :EPSILON1 2 :BETA 0.5 :EPSILON2 0.25)", {2.0, -1.0},
       (2.0 * 0.5 * 4.0 / (0.5 * 4.0 + 1.0) + 0.25 * 4.0) +
           (2.0 * 0.5 * 1.0 / (0.5 * 1.0 + 1.0) + 0.25 * 1.0)},
      {"(QUADPENALTY :EPSILON2 9 :epsilon2 0.5)", {1.0, -2.0, 3.0}, 7.0},  // the later one
      {"(QUADPENALTY :EPSILON2 (0.5 :unit per-weight))", {1.0, -2.0, 3.0}, 7.0},  // a head
      {"(QUADPENALTY :EPSILON2 0.5abc)", {1.0, -2.0, 3.0}, 7.0},  // C scanning rules
      {"(QUADPENALTY :EPSILON1 1 :EPSILON2 0.5)", {}, 0.0},
      {"(LWF :LEARNINGRATE 0.5 :FORGETTINGRATE 0.25)", {1.5, -2.25, 0.125}, 0.125 * 3.875},
      {"(lwf :learningrate 0.5 :ForgettingRate 0.25)", {1.5, -2.25, 0.125}, 0.125 * 3.875},
      {"(LWF :LEARNINGRATE 0.5 :FORGETTINGRATE 0.25)", {}, 0.0},
  };
  // A single const measure serves all the rows, because Penalty takes its input from the arguments
  // and not from the object.
  const TErrorRMSObj measure(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.penalty == nullptr ? "(absent)" : c.penalty);
    auto penalty = c.penalty == nullptr ? nullptr : Parse(c.penalty);
    const int n = static_cast<int>(c.weights.size());
    EXPECT_EQ(c.expected, measure.Penalty(n, c.weights.data(), penalty.get()));
  }
}

// Values chosen so that any other grouping of the operations changes the last bit.
TEST(PenaltyTest, TermsAreGroupedAsWritten) {
  const TErrorCrossEntropyObj measure(1);

  const double d = 1.5 * 1.5;
  // Left to right, 0.1 * 0.1 is formed first, then multiplied by d = 2.25, then divided. The two
  // guards below show that moving the brackets gives another double, so this test fails if the
  // formula is rearranged.
  const double quad = 0.1 * 0.1 * d / (0.1 * d + 1.0);
  ASSERT_NE(quad, 0.1 * (0.1 * d / (0.1 * d + 1.0)));
  ASSERT_NE(quad, 0.1 * 0.1 * (d / (0.1 * d + 1.0)));
  auto quadPenalty = Parse("(QUADPENALTY :EPSILON1 0.1 :BETA 0.1)");
  const double one[] = {-1.5};
  EXPECT_EQ(quad, measure.Penalty(1, one, quadPenalty.get()));

  // Summing from 0.0 in weight order mirrors the accumulation being tested; -0.8 enters by its
  // magnitude.
  double sum = 0.0;
  sum += 1.5;
  sum += 0.8;
  const double lwf = (0.1 * 0.1) * sum;  // magnitudes first, then the product of the rates
  ASSERT_NE(lwf, 0.1 * (0.1 * sum));
  ASSERT_NE(lwf, (0.1 * sum) * 0.1);
  auto lwfPenalty = Parse("(LWF :LEARNINGRATE 0.1 :FORGETTINGRATE 0.1)");
  const double two[] = {1.5, -0.8};
  EXPECT_EQ(lwf, measure.Penalty(2, two, lwfPenalty.get()));
}

// A parameter that is no number, and an LWF rate left out, are malformed
// descriptions; the measure is untouched by the penalty that failed.
TEST(PenaltyTest, MalformedParametersThrowAndLeaveTheMeasureAlone) {
  struct Case {
    const char* penalty;
    const char* keyword;  // the second pair of the error structure
    const char* value;
  };
  // For a number error the reported value is the offending text, and for a nested value only its
  // head, so (big :x 1) yields big. 1e999 is rejected because it exceeds the range of a double. A
  // bare lwf lacks both rates and reports LEARNINGRATE, the one checked first.
  const Case cases[] = {
      {"(QUADPENALTY :EPSILON1 abc)", "number-expected", "abc"},
      {"(QUADPENALTY :EPSILON1 1 :EPSILON2 x1)", "number-expected", "x1"},
      {"(QUADPENALTY :BETA (big :x 1))", "number-expected", "big"},
      {"(QUADPENALTY :EPSILON1 1e999)", "number-expected", "1e999"},
      {"(LWF :LEARNINGRATE fast :FORGETTINGRATE 0.1)", "number-expected", "fast"},
      {"(LWF :LEARNINGRATE 0.1 :FORGETTINGRATE slow)", "number-expected", "slow"},
      {"(LWF :LEARNINGRATE 0.1)", "expected", "FORGETTINGRATE"},
      {"(LWF :FORGETTINGRATE 0.1)", "expected", "LEARNINGRATE"},
      {"lwf", "expected", "LEARNINGRATE"},
  };
  const double weights[] = {1.0, -2.0};
  const double desired[] = {1.0}, actual[] = {0.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.penalty);
    auto penalty = Parse(c.penalty);
    // Each concrete measure has its own AddPenalty, so the promise to stay unchanged on a throw
    // has to be checked for both.
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      std::unique_ptr<TErrorObj> measure = kind.make(1);
      measure->AddPattern(desired, actual);
      // The sum is not zero here (0.25 for RMS, ln 2 for cross-entropy), so a measure that was
      // emptied by the failure would be noticed as well as one that grew.
      const double before = kind.sum(*measure);
      try {
        measure->AddPenalty(2, weights, penalty.get());
        ADD_FAILURE() << "no error";
      } catch (const TKQstructure::Error& e) {
        ASSERT_NE(nullptr, e.error);
        EXPECT_EQ("error", e.error->head);
        // The fatal check stops the test before the two pairs are indexed, which would otherwise
        // read past a shorter structure.
        ASSERT_EQ(2, e.error->count);
        EXPECT_EQ("type", e.error->pairs[0].keyword);
        EXPECT_EQ("invalid-message", e.error->pairs[0].value->head);
        EXPECT_EQ(c.keyword, e.error->pairs[1].keyword);
        EXPECT_EQ(c.value, e.error->pairs[1].value->head);
      }
      EXPECT_EQ(before, kind.sum(*measure));
      EXPECT_EQ(1, measure->numPatterns);
    }
  }
}

TEST(ErrorObjDeathTest, AnUnknownPenaltyKindFailsTheAssertion) {
  const double weights[] = {1.0};
  const TErrorRMSObj measure(1);
  // NONE2 and QUAD show that the head word must match in full: neither a known word with something
  // appended nor the beginning of one is accepted.
  for (const char* text : {"(SQUARE :EPSILON1 1)", "unknown", "NONE2", "(QUAD :EPSILON2 1)"}) {
    SCOPED_TRACE(text);
    auto penalty = Parse(text);
    // The call runs in a child process, which must end with code 3 and print the failed condition.
    // The pattern stops at "line " so that edits to the source do not break it.
    EXPECT_EXIT(measure.Penalty(1, weights, penalty.get()), testing::ExitedWithCode(3),
                "Assertion failed: false, file ErrorObj\\.cpp, line ");
  }
}

// ---------------------------------------------------------------------------
// Quantization error

// A 2 x 2 map of two inputs; unit i has the weight vector kUnits[i].
const std::vector<Vector> kUnits = {{0.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {2.0, 2.0}};

// Supplies a map with known weights, a table builder and an independent winner search. The
// framework builds a new fixture for each test, so a test may alter map_ without affecting the
// others.
class QuantizationErrorTest : public testing::Test {
 protected:
  QuantizationErrorTest() : map_(2, 2, kDims) {
    // The connection block from layer 1 to layer 2 holds the weights. GetWeightPtr takes the input
    // first and the unit second, so the indices are reversed compared with kUnits.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 2; ++j) *map_.priv_conns_index[2][1]->GetWeightPtr(j, i) = kUnits[i][j];
  }

  // Slots for `slots` rows, holding `rows`.
  static std::unique_ptr<Data> Table(int slots, const std::vector<Vector>& rows) {
    // Two inputs, no outputs and no labels, hence the null pointers for each appended row. `slots`
    // may exceed the number of rows, which leaves the table partly filled.
    auto table = std::make_unique<Data>(slots, 2, 0, false);
    for (const Vector& row : rows) table->AppendRow(row.data(), nullptr, nullptr);
    return table;
  }

  // The nearest unit by a plain scan, the first one on ties.
  static const Vector& Nearest(const Vector& row) {
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
      const double d0 = row[0] - kUnits[i][0];
      const double d1 = row[1] - kUnits[i][1];
      const double distance = d0 * d0 + d1 * d1;
      // The strict comparison keeps the lowest index on a tie. Rows must be finite: with a NaN no
      // comparison succeeds and unit 0 would be returned as if it had won.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return kUnits[best];
  }

  static constexpr int kDims[2] = {2, 2};
  TKohonenNetwork map_;
};

TEST_F(QuantizationErrorTest, ComparesEveryRowWithItsWinnersWeights) {
  // The winners are units 0, 2, 3 and 1 in that order, so each unit wins once. The last row, for
  // instance, is 0.32 from unit 1 in squared distance, against 0.52 from unit 0 and 0.72 from unit
  // 2.
  const std::vector<Vector> rows = {{0.1, 0.2}, {0.9, -0.3}, {1.5, 1.8}, {0.4, 0.6}};
  struct Case {
    const char* what;
    std::unique_ptr<Data> table;
    std::vector<Vector> walk;  // the rows the walk visits, in order
  };
  Case cases[] = {
      {"a full table", Table(4, rows), rows},
      // One NextRow per slot: a table that is not full is walked round again.
      {"two rows in three slots", Table(3, {rows[0], rows[1]}), {rows[0], rows[1], rows[0]}},
      {"no slots at all", Table(0, {}), {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    double sum = 0.0;
    for (const Vector& row : c.walk) {
      const Vector& unit = Nearest(row);
      // Terms are added in the order of the walk and, within a row, of the inputs, because the sum
      // is compared exactly and another order could round differently.
      for (int j = 0; j < 2; ++j) sum += (row[j] - unit[j]) * (row[j] - unit[j]);
    }
    TErrorRMSObj measure(2);
    const double error = QuantizationError(&map_, c.table.get(), &measure);
    EXPECT_EQ(sum, measure.errorSum);
    EXPECT_EQ(static_cast<int>(c.walk.size()), measure.numPatterns);
    // An empty walk needs its own branch, since 0.0 / 2 / 0 would be NaN while the measure reports
    // 0.0.
    const double expected = c.walk.empty() ? 0.0 : std::sqrt(sum / 2 / c.walk.size());
    EXPECT_EQ(expected, error);
  }
}

TEST_F(QuantizationErrorTest, AddsToWhatTheMeasureAlreadyHolds) {
  auto table = Table(1, {{1.5, 1.8}});  // unit 3, (2, 2): 0.25 + 0.04
  TErrorRMSObj measure(2);
  const double desired[] = {1.0, 0.0}, actual[] = {0.0, 0.0};
  measure.AddPattern(desired, actual);
  const double error = QuantizationError(&map_, table.get(), &measure);
  // The difference is written out because 1.8 - 2.0 is not exact in binary, and a literal 0.04
  // could differ in the last bit. The total of about 1.29 is divided by two outputs and two
  // patterns, the earlier pattern included.
  const double sum = 1.0 + (0.25 + (1.8 - 2.0) * (1.8 - 2.0));
  EXPECT_EQ(sum, measure.errorSum);
  EXPECT_EQ(2, measure.numPatterns);
  EXPECT_EQ(std::sqrt(sum / 2 / 2), error);
}

TEST(QuantizationErrorNetworkTest, AnyOtherNetworkIsComparedThroughItsForwardPass) {
  // Layer 0 is empty, layer 1 takes the two inputs and layer 2 gives the two outputs. The output
  // layer is made linear so that the outputs are plain weighted sums that can be worked out by
  // hand.
  const int sizes[] = {0, 2, 2};
  TConnectedNetwork net(3, sizes);
  net.layers[2]->SetActivationFunction(ActLinear);
  net.Connect(1, 2);
  TBasicConnections* block = net.priv_conns_index[2][1];
  *block->GetWeightPtr(0, 0) = 0.5;  // out0 = 0.5 x0
  *block->GetWeightPtr(1, 0) = 0.0;
  *block->GetWeightPtr(0, 1) = 0.25;  // out1 = 0.25 x0 + x1
  *block->GetWeightPtr(1, 1) = 1.0;
  Data table(2, 2, 0, false);
  const double row0[] = {2.0, 4.0}, row1[] = {-2.0, 1.0};
  table.AppendRow(row0, nullptr, nullptr);
  table.AppendRow(row1, nullptr, nullptr);
  // Outputs (1, 4.5) and (-1, 0.5): differences (1, -0.5) and (-1, 0.5).
  TErrorRMSObj measure(2);
  // 1 + 0.25 + 1 + 0.25 = 2.5, and all these values are exact in binary, so no tolerance is
  // needed.
  EXPECT_EQ(std::sqrt(2.5 / 2 / 2), QuantizationError(&net, &table, &measure));
  EXPECT_EQ(2.5, measure.errorSum);
}

// A table or measure that does not fit the map gets a TException before
// anything is compared, never a read past a row buffer.
TEST_F(QuantizationErrorTest, MismatchesAreRejectedBeforeAnythingIsAdded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::unique_ptr<Data> table;
    int outputs;  // of the measure
    const char* message;
  };
  std::vector<Case> cases;
  // The tables of the wrong width can stay without rows, since the widths are compared before a
  // row is read.
  cases.push_back({"three inputs for a map of two",
                   std::make_unique<Data>(1, 3, 0, false), 2, "Data Inputs Do Not Match Network"});
  cases.push_back({"one input for a map of two", std::make_unique<Data>(1, 1, 0, false), 2,
                   "Data Inputs Do Not Match Network"});
  {
    auto selected = Table(1, {{0.0, 0.0}});
    // The table itself still has two inputs, so a check of that number alone would pass. Only the
    // width that a read delivers, three here, reveals the mismatch.
    const int columns[] = {0, 1, 1};
    selected->SetInputSelection(3, columns);  // rows would arrive three values wide
    cases.push_back({"a selection of three inputs", std::move(selected), 2,
                     "Data Inputs Do Not Match Network"});
  }
  cases.push_back({"a measure of three outputs", Table(1, {{0.0, 0.0}}), 3,
                   "Error Measure Does Not Match Network"});
  cases.push_back({"a measure of one output", Table(1, {{0.0, 0.0}}), 1,
                   "Error Measure Does Not Match Network"});
  // The first row does have a winner. The measure must still not receive it, which works because
  // the whole quantized table is built before the first pattern is added.
  cases.push_back({"a NaN in the second row", Table(2, {{0.0, 0.0}, {nan, 0.0}}), 2,
                   "No Winning Unit"});
  cases.push_back({"a row too far from every unit", Table(1, {{1e16, 0.0}}), 2,
                   "No Winning Unit"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TErrorRMSObj measure(c.outputs);
    const Vector ones(static_cast<std::size_t>(c.outputs), 1.0);
    const Vector zeros(static_cast<std::size_t>(c.outputs), 0.0);
    // Ones against zeros add 1.0 per output, so the sum equals the number of outputs and the
    // checks after the failed call have a non-zero value to compare with.
    measure.AddPattern(ones.data(), zeros.data());
    try {
      QuantizationError(&map_, c.table.get(), &measure);
      ADD_FAILURE() << "no exception";
    } catch (const TException& e) {
      EXPECT_EQ(c.message, e.message.value_or(""));
      EXPECT_EQ("Bad Parameter", e.category.value_or(""));
      // Quantize reports its own name when it is called directly, so this makes sure that a
      // rejection found on this path carries the name of the function the caller used.
      EXPECT_EQ("QuantizationError", e.location.value_or(""));
    }
    EXPECT_EQ(1, measure.numPatterns);
    EXPECT_EQ(static_cast<double>(c.outputs), measure.errorSum);
  }
}

TEST_F(QuantizationErrorTest, AMapWhoseGridDoesNotCoverItsUnitsIsRejected) {
  const int dims[] = {3};
  // SetDimensions replaces only the list of grid sizes. The output layer keeps its four units, so
  // the grid and the units no longer agree.
  map_.SetDimensions(1, dims);  // four units on a grid of three
  auto table = Table(1, {{0.0, 0.0}});
  TErrorRMSObj measure(2);
  try {
    QuantizationError(&map_, table.get(), &measure);
    ADD_FAILURE() << "no exception";
  } catch (const TException& e) {
    EXPECT_EQ("Invalid Map", e.message.value_or(""));
    EXPECT_EQ("QuantizationError", e.location.value_or(""));
  }
  EXPECT_EQ(0, measure.numPatterns);
}

TEST_F(QuantizationErrorTest, ARejectedRowIsNamedInTheDetails) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto table = Table(3, {{0.0, 0.0}, {0.0, 0.0}, {0.0, nan}});
  TErrorRMSObj measure(2);
  try {
    QuantizationError(&map_, table.get(), &measure);
    ADD_FAILURE() << "no exception";
  } catch (const TException& e) {
    ASSERT_NE(nullptr, e.details);
    // Slots are numbered from zero, so the third row is reported as 2. The two valid rows before
    // it show that the number follows the walk and is not a constant.
    EXPECT_EQ("2", e.details->Get("row")->head);
  }
}

using QuantizationErrorDeathTest = QuantizationErrorTest;

// The fixture is reused under a name ending in DeathTest, which the test framework runs ahead of
// the other suites. The expected text repeats each condition as written in the assertion, so
// rewording the condition breaks this test.
TEST_F(QuantizationErrorDeathTest, TableAndMeasureMustBeGiven) {
  auto table = Table(1, {{0.0, 0.0}});
  TErrorRMSObj measure(2);
  EXPECT_EXIT(QuantizationError(&map_, nullptr, &measure), testing::ExitedWithCode(3),
              "Assertion failed: in != nil, file ErrorObj\\.cpp, line ");
  EXPECT_EXIT(QuantizationError(&map_, table.get(), nullptr), testing::ExitedWithCode(3),
              "Assertion failed: err != nil, file ErrorObj\\.cpp, line ");
}

}  // namespace

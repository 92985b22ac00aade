/*
 * Checks the activation functions, the parameter interface of two neuron classes and the name
 * registry, comparing results exactly. Apply gives a neuron a local output cell, calls a function
 * directly and returns what it wrote, so no network is needed. The registry tests start from an
 * empty TFnRegistry, fill it with RegisterDefaults, and then look up, append or outgrow its
 * sixteen slots. Asserted failures are run as death tests that must exit with code 3, while an
 * unknown name arrives as a TException.
 */
#include "ActFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Exception.h"
#include "Layers.h"

namespace {

// NaN compares unequal even to itself, so the table can use it as an input but not as an expected
// value under EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs f on a free-standing neuron and returns what it wrote.
double Apply(ActFunction f, TBasicNeuron& neuron, double x) {
  // No case expects this number, so a function that writes nothing fails the comparison.
  double out = -12345.0;
  // The pointer refers to a local, so the neuron needs a new output before it is evaluated again
  // after Apply returns.
  neuron.output = &out;
  f(&neuron, x);
  return out;
}

// The name only labels failures; the call goes through f, so the registry plays no part in this
// table.
struct FnCase {
  const char* name;
  ActFunction f;
  double x;
  double expected;
};

TEST(ActivationFunctionTest, TableOfOutputs) {
  // The sigmoid cut-off is strict: -501 gives the constant 1.0e-300, while exactly -500 still goes
  // through the formula. Expected values repeat the implementation's own expressions, which lets
  // them be compared without a tolerance.
  const FnCase cases[] = {
      {"bias", ActBias, -3.0, 1.0},
      {"bias", ActBias, kNaN, 1.0},
      {"linear", ActLinear, -2.5, -2.5},
      {"saturated-linear", ActSaturatedLinear, -0.5, 0.0},
      {"saturated-linear", ActSaturatedLinear, 0.0, 0.0},
      {"saturated-linear", ActSaturatedLinear, 0.25, 0.25},
      {"saturated-linear", ActSaturatedLinear, 1.0, 1.0},
      {"saturated-linear", ActSaturatedLinear, 3.0, 1.0},
      {"saturated-linear", ActSaturatedLinear, kNaN, 0.0},
      {"sigmoid", ActSigmoid, -501.0, 1.0e-300},
      {"sigmoid", ActSigmoid, -500.0, 1.0 / (std::exp(500.0) + 1.0)},
      {"sigmoid", ActSigmoid, 0.0, 0.5},
      {"sigmoid", ActSigmoid, 2.0, 1.0 / (std::exp(-2.0) + 1.0)},
      {"tanh", ActTanh, 0.5, std::tanh(0.5)},
      // A plain neuron counts as gain 1.0 for the gain functions.
      {"linear-gain", ActLinearGain, 0.75, 0.75},
      {"sigmoid-gain", ActSigmoidGain, -501.0, 1.0 / (std::exp(501.0) + 1.0)},
      {"tanh-gain", ActTanhGain, 0.5, std::tanh(0.5)},
  };
  for (const FnCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x));
    TBasicNeuron neuron;
    EXPECT_EQ(c.expected, Apply(c.f, neuron, c.x));
  }
}

TEST(ActivationFunctionTest, GainFunctionsReadTheGainAtEveryCall) {
  TGainNeuron neuron;
  neuron.gain = 2.0;
  EXPECT_EQ(std::tanh(1.0), Apply(ActTanhGain, neuron, 0.5));
  EXPECT_EQ(1.0, Apply(ActLinearGain, neuron, 0.5));
  EXPECT_EQ(1.0 / (std::exp(-1.0) + 1.0), Apply(ActSigmoidGain, neuron, 0.5));
  // No cut-off in the gain sigmoid: far below -500 it is the plain formula.
  EXPECT_EQ(1.0 / (std::exp(1200.0) + 1.0), Apply(ActSigmoidGain, neuron, -600.0));
  const double three = 3.0;
  // The gain is overwritten between calls, and the next result follows it: 3.0 * 0.5 = 1.5.
  neuron.SetParameters(&three);
  EXPECT_EQ(1.5, Apply(ActLinearGain, neuron, 0.5));
}

TEST(NeuronTest, ParametersOfBothClasses) {
  TBasicNeuron plain;
  EXPECT_EQ(0, plain.GetNumParameters());
  double buffer[2] = {7.0, 8.0};
  // A plain neuron has zero parameters, so neither call may touch the buffer; the values 7.0 and
  // 8.0 must survive.
  plain.GetParameters(buffer);
  plain.SetParameters(buffer);
  EXPECT_EQ(7.0, buffer[0]);
  EXPECT_EQ(8.0, buffer[1]);
  // A new neuron starts with the asserting function, so a real one has to be set before Evaluate.
  EXPECT_EQ(ActError, plain.GetActivationFunction());

  TGainNeuron gain;
  EXPECT_EQ(1, gain.GetNumParameters());
  EXPECT_EQ(1.0, gain.gain);
  EXPECT_STREQ("Gain", gain.GetParameterName(0));
  // Just the first element is taken, matching the parameter count of 1.
  gain.SetParameters(buffer);
  double out = 0.0;
  gain.GetParameters(&out);
  EXPECT_EQ(7.0, out);
}

TEST(NeuronTest, EvaluateCallsTheNeuronsFunction) {
  TBasicNeuron neuron;
  double out = 0.0;
  neuron.output = &out;
  neuron.SetActivationFunction(ActTanh);
  neuron.Evaluate(0.25);
  EXPECT_EQ(std::tanh(0.25), out);
}

TEST(FnRegistryTest, DefaultsInOrderAndCaseInsensitiveLookup) {
  TFnRegistry registry;
  EXPECT_EQ(16, registry.capacity);
  EXPECT_EQ(0, registry.count);
  registry.RegisterDefaults();
  const char* names[] = {"error",  "null", "bias",        "linear",       "saturated-linear",
                         "sigmoid", "tanh", "linear-gain", "sigmoid-gain", "tanh-gain"};
  ASSERT_EQ(10, registry.count);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i], registry.entries[i].name);
  EXPECT_EQ(ActTanh, registry.Lookup("TANH"));
  EXPECT_EQ(ActSaturatedLinear, registry.Lookup("Saturated-Linear"));
  // GetName answers with the registered spelling, whatever capitalisation the lookup used.
  EXPECT_STREQ("tanh", registry.GetName(registry.Lookup("TaNh")));
  EXPECT_STREQ("sigmoid-gain", registry.GetName(ActSigmoidGain));
}

TEST(FnRegistryTest, UnknownNameThrowsWithTheName) {
  TFnRegistry registry;
  registry.RegisterDefaults();
  try {
    registry.Lookup("softmax");
    // Reached only when Lookup returns; without it a missing throw would go unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const TException& e) {
    EXPECT_EQ("Unknown activation function", e.message.value_or(""));
    EXPECT_EQ("Bad Parameter", e.category.value_or(""));
    EXPECT_EQ("TFnRegistry::Lookup", e.location.value_or(""));
    ASSERT_NE(nullptr, e.details);
    ASSERT_NE(nullptr, e.details->Find("name"));
    EXPECT_EQ("softmax", e.details->Find("name")->head);
  }
}

// Several entries share this function: Register rejects a repeated name but accepts a repeated
// function.
void Dummy(TBasicNeuron*, double) {}

TEST(FnRegistryTest, SeventeenthEntryDoublesTheArrayAndKeepsEveryPair) {
  TFnRegistry registry;
  registry.RegisterDefaults();
  // Ten defaults plus seven extras make 17, one more than the initial capacity, so the array grows
  // once, during the last Register. The lookups of old and new names then show that each pair
  // moved together.
  std::string names[7];
  for (int i = 0; i < 7; ++i) {
    names[i] = "extra" + std::to_string(i);
    registry.Register(Dummy, names[i].c_str());
  }
  EXPECT_EQ(17, registry.count);
  EXPECT_EQ(32, registry.capacity);
  EXPECT_EQ(ActError, registry.Lookup("error"));
  EXPECT_EQ(ActTanhGain, registry.Lookup("tanh-gain"));
  for (const std::string& name : names) EXPECT_EQ(Dummy, registry.Lookup(name.c_str()));
  // Searches run from the newest entry: the shared function names the last one.
  EXPECT_STREQ("extra6", registry.GetName(Dummy));
}

TEST(FnRegistryTest, EntryFindsOrAppends) {
  TFnRegistry registry;
  registry.RegisterDefaults();
  EXPECT_EQ(ActBias, registry.Entry("BIAS"));
  EXPECT_EQ(10, registry.count);
  ActFunction& slot = registry.Entry("custom");
  EXPECT_EQ(nullptr, slot);
  EXPECT_EQ(11, registry.count);
  // Writing through the reference gives the appended entry its function, which Lookup then finds
  // under another capitalisation.
  slot = Dummy;
  EXPECT_EQ(Dummy, registry.Lookup("Custom"));
}

TEST(ActivationFunctionDeathTest, ErrorAndNullFunctionsAssert) {
  TBasicNeuron neuron;
  double out = 0.0;
  neuron.output = &out;
  // No function was set on this neuron, so Evaluate reaches ActError through the default.
  EXPECT_EXIT(neuron.Evaluate(1.0), testing::ExitedWithCode(3),
              "Assertion failed: false, file ActFunctions\\.cpp, line ");
  EXPECT_EXIT(ActNull(&neuron, 1.0), testing::ExitedWithCode(3),
              "Assertion failed: false, file ActFunctions\\.cpp, line ");
}

TEST(NeuronDeathTest, ParameterNamesAssert) {
  TBasicNeuron plain;
  TGainNeuron gain;
  // A plain neuron has no parameter to name, so even index 0 asserts; the gain neuron accepts
  // index 0 alone.
  EXPECT_EXIT(plain.GetParameterName(0), testing::ExitedWithCode(3),
              "Assertion failed: false, file Layers\\.cpp, line ");
  EXPECT_EXIT(gain.GetParameterName(1), testing::ExitedWithCode(3),
              "Assertion failed: i==0, file Layers\\.cpp, line ");
}

TEST(FnRegistryDeathTest, DuplicateNameAndUnknownFunctionAssert) {
  TFnRegistry registry;
  registry.RegisterDefaults();
  // The expected text is the condition as spelled in Register, with its parentheses escaped for
  // the regular expression, so rewording that condition breaks this check.
  EXPECT_EXIT(registry.Register(Dummy, "SIGMOID"), testing::ExitedWithCode(3),
              "Assertion failed: strcasecmp\\(p,pp->name\\)!=0, file ActFunctions\\.cpp, line ");
  EXPECT_EXIT(registry.GetName(Dummy), testing::ExitedWithCode(3),
              "Assertion failed: false, file ActFunctions\\.cpp, line ");
}

}  // namespace

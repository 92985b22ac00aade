/*
 * Checks the layers' forward step, function caching, editing, cloning and assertions on small
 * networks. Layers are stored in net.layers, whose network releases them, while clones that stay
 * outside a network are held by a TLayerHolder. Tests that insert or remove a neuron play the
 * network's part and adjust numNeurons right after the call; helpers that loop over the neurons
 * rely on that count being up to date. The weights and inputs are mostly small binary fractions,
 * so results can be compared exactly.
 */
#include "Layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "BasicNetwork.h"
#include "TestModel.h"

namespace {

// Layers and blocks end only through Destroy(): a stray delete does not compile.
static_assert(!std::is_destructible<TBasicLayer>::value, "layers end through Destroy()");
// Each class needs its own check, because a derived class could declare a public destructor even
// though the base's is protected.
static_assert(!std::is_destructible<TSimpleLayer>::value, "layers end through Destroy()");
static_assert(!std::is_destructible<TGainLayer>::value, "layers end through Destroy()");
static_assert(!std::is_destructible<TSimpleInputLayer>::value, "layers end through Destroy()");

// A layer class that keeps the base behaviour where the base has one.
class TTestLayer final : public TBasicLayer {
 public:
  std::vector<TBasicNeuron> nodes;
  TTestLayer(TBasicNetwork* owner, int number, int neurons)
      : TBasicLayer(owner, number, neurons), nodes(static_cast<std::size_t>(neurons)) {
    // The base constructor has already allocated values, so the outputs can point into it here.
    for (int i = 0; i < neurons; ++i) {
      nodes[i].layer = this;
      nodes[i].index = i;
      nodes[i].output = &values[i];
    }
  }
  TBasicNeuron* GetNeuron(int i) override { return &nodes[static_cast<std::size_t>(i)]; }
  const char* GetLayerType() const override { return "Test"; }
  void Destroy() override { delete this; }
  TBasicLayer* Clone(TBasicNetwork&) const override { return nullptr; }
  // Does nothing, and InsertNeuron is not overridden at all, so a call to that one reaches the
  // base's assertion.
  void RemoveNeuron(int) override {}

 private:
  ~TTestLayer() = default;
};

// Layer 0: one bias neuron; layer 1: the input layer; layer 2: two linear
// neurons fed by test blocks from layers 0 and 1.
class LayerForwardTest : public testing::Test {
 protected:
  TBasicNetwork net{3};
  TTestBlock* bias = nullptr;
  TTestBlock* inputs = nullptr;

  // The flag decides which class stands at the network's input position, layer 1. Both variants
  // hold two neurons, so the same blocks fit.
  void Build(bool inputLayerAtOne) {
    net.layers[0] = new TSimpleLayer(&net, 0, 1);
    net.layers[0]->SetActivationFunction(ActBias);
    if (inputLayerAtOne)
      net.layers[1] = new TSimpleInputLayer(&net, 1, 2);
    else
      net.layers[1] = new TSimpleLayer(&net, 1, 2);
    // Needed for the plain layer, whose neurons start on ActError; the input layer is linear
    // already.
    net.layers[1]->SetActivationFunction(ActLinear);
    net.layers[2] = new TSimpleLayer(&net, 2, 2);
    net.layers[2]->SetActivationFunction(ActLinear);
    bias = Install<TTestBlock>(net, 0, 2);
    // The bias neuron outputs 1.0, so these weights are added to the two sums unchanged.
    bias->w = {0.5, -0.25};  // w(0,0), w(0,1)
    inputs = Install<TTestBlock>(net, 1, 2);
    inputs->w = {1.5, -2.0, 0.25, 3.0};  // w(0,0), w(1,0), w(0,1), w(1,1)
  }
};

TEST_F(LayerForwardTest, PropagateThroughBiasAndInputLayer) {
  Build(true);
  const double input[2] = {2.0, 0.5};
  double output[2] = {0.0, 0.0};
  testing::internal::CaptureStderr();
  net.Propagate(input, output);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  // The first sum is 3.0 - 1.0 = 2.0 and the second 0.5 + 1.5 = 2.0, so the outputs are 2.5 and
  // 1.75 once the bias weights are added.
  const double sum0 = 1.5 * 2.0 + -2.0 * 0.5;
  const double sum1 = 0.25 * 2.0 + 3.0 * 0.5;
  EXPECT_EQ(0.5 + sum0, output[0]);
  EXPECT_EQ(-0.25 + sum1, output[1]);
  // Layer 0 has no lower layer and its net input is zero, so the 1.0 comes from ActBias itself.
  EXPECT_EQ(1.0, net.layers[0]->values[0]);
}

TEST_F(LayerForwardTest, SimpleLayerAtInputPositionWarnsAndStartsFromInput) {
  Build(false);
  // The bias layer also feeds layer 1 now: it is added on top of the input.
  TTestBlock* biasToInput = Install<TTestBlock>(net, 0, 1);
  biasToInput->w = {10.0, 20.0};
  const double input[2] = {2.0, 0.5};
  testing::internal::CaptureStderr();
  // The bias layer has to run first: its value of 1.0 is what the block passes on to layer 1.
  net.layers[0]->Activate(input);
  net.layers[1]->Activate(input);
  // A second pass must start again from the input. If it added to the earlier result, the first
  // value would be 22.0 instead of 12.0.
  net.layers[1]->Activate(input);
  EXPECT_EQ(
      "!Warning: changed input layer (TSimpleLayer)\n"
      "!Warning: changed input layer (TSimpleLayer)\n",
      testing::internal::GetCapturedStderr());
  // 2.0 from the input plus 10.0 * 1.0 from the bias; the next value is 0.5 + 20.0.
  EXPECT_EQ(12.0, net.layers[1]->values[0]);
  EXPECT_EQ(20.5, net.layers[1]->values[1]);
}

TEST_F(LayerForwardTest, InputLayerElsewhereWarnsAndGivesZeros) {
  Build(true);
  // Moves the input position away from layer 1, so the layer there no longer matches it.
  net.inLayer = 2;
  // A stale value shows that the vector is really cleared and not just left alone.
  net.layers[1]->values[0] = 9.0;
  const double input[2] = {2.0, 0.5};
  testing::internal::CaptureStderr();
  net.layers[1]->Activate(input);
  EXPECT_EQ("!Warning: changed input layer (TSimpleInputLayer)\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(0.0, net.layers[1]->values[0]);
  EXPECT_EQ(0.0, net.layers[1]->values[1]);
}

TEST_F(LayerForwardTest, InputLayerAppliesNoFunction) {
  Build(true);
  net.layers[1]->SetActivationFunction(ActError);  // would assert if called
  const double input[2] = {-3.0, 4.0};
  net.layers[1]->Activate(input);
  EXPECT_EQ(-3.0, net.layers[1]->values[0]);
  EXPECT_EQ(4.0, net.layers[1]->values[1]);
}

TEST_F(LayerForwardTest, BlocksFromTheLayerItselfOrAboveTakeNoPart) {
  Build(true);
  // One block leads from layer 2 to itself and the next from layer 2 back to layer 1. Activate
  // stops below its own layer number and the input layer adds no blocks, so neither is used.
  Install<TTestBlock>(net, 2, 2)->w = {100.0, 100.0, 100.0, 100.0};
  Install<TTestBlock>(net, 2, 1)->w = {100.0, 100.0, 100.0, 100.0};
  // With zero input the bias weights alone are left as outputs, and a contribution from the large
  // weights would stand out.
  const double input[2] = {0.0, 0.0};
  double output[2];
  net.Propagate(input, output);
  EXPECT_EQ(0.5, output[0]);
  EXPECT_EQ(-0.25, output[1]);
}

TEST(LayerFunctionTest, GetActivationFunctionCachesAndIsInvalidated) {
  TBasicNetwork net(2);
  auto* empty = new TSimpleLayer(&net, 0, 0);
  net.layers[0] = empty;
  // An empty layer has no neuron to ask, so "null" is returned and also stored.
  EXPECT_EQ(ActNull, empty->GetActivationFunction());
  EXPECT_EQ(ActNull, empty->commonFunction);

  auto* layer = new TSimpleLayer(&net, 1, 3);
  net.layers[1] = layer;
  EXPECT_EQ(ActError, layer->GetActivationFunction());  // every neuron starts on "error"
  EXPECT_EQ(ActError, layer->commonFunction);
  layer->GetNeuron(1)->SetActivationFunction(ActTanh);
  EXPECT_EQ(nullptr, layer->commonFunction);
  // The functions now differ, so the query gives nullptr and must not store a common function.
  EXPECT_EQ(nullptr, layer->GetActivationFunction());
  EXPECT_EQ(nullptr, layer->commonFunction);
  layer->SetActivationFunction(ActSigmoid);
  EXPECT_EQ(ActSigmoid, layer->GetActivationFunction());
  // The layer's setter has to reach the neurons' own fields as well as the common one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ActSigmoid, layer->GetNeuron(i)->function);
  // Making the neurons agree again is found by the next query.
  layer->GetNeuron(2)->SetActivationFunction(ActSigmoid);
  // The neuron's setter clears the common function even when the new function matches the others;
  // the query below finds the agreement and stores it again.
  EXPECT_EQ(nullptr, layer->commonFunction);
  EXPECT_EQ(ActSigmoid, layer->GetActivationFunction());
}

TEST(LayerFunctionTest, MixedFunctionsEvaluatePerNeuron) {
  TBasicNetwork net(2);
  auto* layer = new TGainLayer(&net, 0, 2, 2.0);
  net.layers[0] = layer;
  net.layers[1] = new TSimpleLayer(&net, 1, 0);
  layer->GetNeuron(0)->SetActivationFunction(ActLinearGain);
  layer->GetNeuron(1)->SetActivationFunction(ActTanhGain);
  // Separate from the layer's values, so the test can tell where the results are written. With
  // gain 2.0 the expected results are 0.5 * 2.0 = 1.0 and tanh(0.25 * 2.0) = tanh(0.5).
  double v[2] = {0.5, 0.25};
  layer->EvaluateAll(v);
  // EvaluateAll writes through the neurons' outputs, which are the values.
  EXPECT_EQ(1.0, layer->values[0]);
  EXPECT_EQ(std::tanh(0.5), layer->values[1]);
}

TEST(LayerFunctionTest, BaseEvaluateAllUsesGetNeuron) {
  TBasicNetwork net(2);
  auto* layer = new TTestLayer(&net, 0, 2);
  net.layers[0] = layer;
  net.layers[1] = new TSimpleLayer(&net, 1, 0);
  // Setting the fields directly is enough here, as the layer has no common function that would
  // override them.
  layer->nodes[0].function = ActBias;
  layer->nodes[1].function = ActLinear;
  layer->values[1] = 4.0;
  // Evaluates in place: neuron 0 turns its zero into the bias value 1.0, and neuron 1 passes its
  // 4.0 through.
  layer->EvaluateAll(layer->values);
  EXPECT_EQ(1.0, layer->values[0]);
  EXPECT_EQ(4.0, layer->values[1]);
}

TEST(LayerTypeTest, TypeNamesAndInitialFunctions) {
  TBasicNetwork net(3);
  net.layers[0] = new TSimpleLayer(&net, 0, 1);
  net.layers[1] = new TSimpleInputLayer(&net, 1, 2);
  net.layers[2] = new TGainLayer(&net, 2, 2, 0.5);
  EXPECT_STREQ("Simple", net.layers[0]->GetLayerType());
  EXPECT_STREQ("Input", net.layers[1]->GetLayerType());
  EXPECT_STREQ("Gain", net.layers[2]->GetLayerType());
  EXPECT_EQ(ActLinear, net.layers[1]->commonFunction);
  EXPECT_EQ(ActLinear, net.layers[1]->GetNeuron(1)->function);
  EXPECT_EQ(0.5, static_cast<TGainLayer*>(net.layers[2])->GetNeuron(1)->gain);
  // IsSimple is inherited, so an input layer answers 1 as well although its type name differs.
  EXPECT_EQ(1, static_cast<TSimpleLayer*>(net.layers[1])->IsSimple());
  for (int l = 0; l < 3; ++l) {
    for (int i = 0; i < net.layers[l]->numNeurons; ++i) {
      const TBasicNeuron* neuron = net.layers[l]->GetNeuron(i);
      EXPECT_EQ(&net.layers[l]->values[i], neuron->output);
      EXPECT_EQ(net.layers[l], neuron->layer);
      EXPECT_EQ(l, neuron->layerNumber);
      EXPECT_EQ(i, neuron->index);
    }
  }
}

// Checks that every neuron of a layer points into the layer's own vector and
// knows its position.
void ExpectWired(TBasicLayer* layer) {
  // Runs to numNeurons, so call it after the count has been adjusted for an edit.
  for (int i = 0; i < layer->numNeurons; ++i) {
    SCOPED_TRACE(i);
    TBasicNeuron* neuron = layer->GetNeuron(i);
    EXPECT_EQ(&layer->values[i], neuron->output);
    EXPECT_EQ(layer, neuron->layer);
    EXPECT_EQ(i, neuron->index);
    EXPECT_EQ(layer->layerNumber, neuron->layerNumber);
  }
}

// The functions of a layer's neurons as a string, one letter per neuron.
std::string Functions(TBasicLayer* layer) {
  std::string s;
  for (int i = 0; i < layer->numNeurons; ++i) {
    const ActFunction f = layer->GetNeuron(i)->function;
    // A function outside these four shows as '?', so an unexpected one fails the string comparison
    // visibly.
    s += f == ActLinear ? 'L' : f == ActTanh ? 'T' : f == ActSigmoid ? 'S' : f == ActError ? 'E' : '?';
  }
  return s;
}

// Runs each edit test on a three-neuron layer of the class named by the parameter. The layer
// starts with functions "LTS", values 10, 11, 12 and no common function.
class LayerEditTest : public testing::TestWithParam<const char*> {
 protected:
  TBasicNetwork net{3};
  TBasicLayer* layer = nullptr;

  void SetUp() override {
    net.layers[0] = new TSimpleLayer(&net, 0, 0);
    net.layers[2] = new TSimpleLayer(&net, 2, 0);
    const std::string type = GetParam();
    if (type == "Simple")
      layer = new TSimpleLayer(&net, 1, 3);
    else if (type == "Gain")
      layer = new TGainLayer(&net, 1, 3, 1.0);
    else
      layer = new TSimpleInputLayer(&net, 1, 3);
    net.layers[1] = layer;
    // Setting functions through the neurons clears the layer's common function, including the
    // linear one an input layer is built with. The insertion and clone tests depend on that.
    layer->GetNeuron(0)->SetActivationFunction(ActLinear);
    layer->GetNeuron(1)->SetActivationFunction(ActTanh);
    layer->GetNeuron(2)->SetActivationFunction(ActSigmoid);
    for (int i = 0; i < 3; ++i) layer->values[i] = 10.0 + i;
  }
};

TEST_P(LayerEditTest, RemoveNeuronKeepsOrderValuesAndWiring) {
  // Takes out the middle neuron, so "LTS" becomes "LS" and the last neuron's value 12.0 moves down
  // to position 1.
  layer->RemoveNeuron(1);
  layer->numNeurons -= 1;  // the network's part
  EXPECT_EQ("LS", Functions(layer));
  ExpectWired(layer);
  EXPECT_EQ(10.0, layer->values[0]);
  EXPECT_EQ(12.0, layer->values[1]);
  layer->RemoveNeuron(0);
  layer->numNeurons -= 1;
  layer->RemoveNeuron(0);
  layer->numNeurons -= 1;
  EXPECT_EQ(0, layer->numNeurons);
  // Removing down to nothing leaves a usable empty layer, for which the query answers "null".
  EXPECT_EQ(ActNull, layer->GetActivationFunction());
}

TEST_P(LayerEditTest, InsertNeuronTakesCommonFunctionOrError) {
  // There is no common function yet, so the new neuron at position 1 gets ActError: "LTS" becomes
  // "LETS".
  layer->InsertNeuron(1);
  layer->numNeurons += 1;
  EXPECT_EQ("LETS", Functions(layer));
  ExpectWired(layer);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0.0, layer->values[i]);  // a new vector
  layer->SetActivationFunction(ActTanh);
  // An index equal to the old count is valid, and the new neuron now takes the common tanh.
  layer->InsertNeuron(4);  // appending
  layer->numNeurons += 1;
  EXPECT_EQ("TTTTT", Functions(layer));
  ExpectWired(layer);
}

TEST_P(LayerEditTest, CloneCopiesFunctionsAndDimensionsButNotValues) {
  const int dims[2] = {3, 1};
  layer->SetDimensions(2, dims);
  TBasicNetwork other(3);
  // The clone is not stored in the other network, so the holder has to release it; being declared
  // later, it goes before that network does.
  TLayerHolder clone(layer->Clone(other));
  EXPECT_STREQ(layer->GetLayerType(), clone->GetLayerType());
  EXPECT_EQ(&other, clone->network);
  EXPECT_EQ(1, clone->layerNumber);
  EXPECT_EQ(3, clone->numNeurons);
  EXPECT_EQ("LTS", Functions(clone.get()));
  EXPECT_EQ(nullptr, clone->commonFunction);
  ExpectWired(clone.get());
  // The source holds 10.0 to 12.0 at this point, so zeros show that the values were not copied.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0.0, clone->values[i]);
  int got[2] = {0, 0};
  clone->GetDimensions(got);
  EXPECT_EQ(3, got[0]);
  EXPECT_EQ(1, got[1]);
  // Independent of the source from here on.
  layer->SetActivationFunction(ActLinear);
  EXPECT_EQ("LTS", Functions(clone.get()));
}

// The names select the branches in SetUp, where a name other than "Simple" or "Gain" builds an
// input layer.
INSTANTIATE_TEST_SUITE_P(AllLayerClasses, LayerEditTest,
                         testing::Values("Simple", "Gain", "Input"));

TEST(GainLayerTest, GainsFollowNeuronsThroughEdits) {
  TBasicNetwork net(2);
  auto* layer = new TGainLayer(&net, 0, 3, 2.0);
  net.layers[0] = layer;
  // The 5.0 reaches no neuron and is not stored in the layer, so the insertion at the end of the
  // test falls back to 1.0.
  net.layers[1] = new TGainLayer(&net, 1, 0, 5.0);
  layer->GetNeuron(1)->gain = 3.0;
  layer->GetNeuron(2)->gain = 4.0;
  layer->InsertNeuron(0);
  layer->numNeurons += 1;
  // The new neuron takes the gain of the old first neuron.
  const double expected[] = {2.0, 2.0, 3.0, 4.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], layer->GetNeuron(i)->gain);
  // Takes out the original first neuron, which the insertion had moved to position 1; the gains
  // left are 2.0, 3.0, 4.0.
  layer->RemoveNeuron(1);
  layer->numNeurons -= 1;
  EXPECT_EQ(2.0, layer->GetNeuron(0)->gain);
  EXPECT_EQ(3.0, layer->GetNeuron(1)->gain);
  EXPECT_EQ(4.0, layer->GetNeuron(2)->gain);

  TBasicNetwork other(2);
  TLayerHolder clone(layer->Clone(other));
  auto* gainClone = static_cast<TGainLayer*>(clone.get());
  EXPECT_EQ(3.0, gainClone->GetNeuron(1)->gain);
  layer->SetGain(0.5);
  EXPECT_EQ(0.5, layer->GetNeuron(2)->gain);
  // SetGain on the source leaves the clone's gains alone, as each layer owns its neurons.
  EXPECT_EQ(4.0, gainClone->GetNeuron(2)->gain);

  // An empty gain layer gives its first neuron gain 1.0.
  auto* empty = static_cast<TGainLayer*>(net.layers[1]);
  empty->InsertNeuron(0);
  empty->numNeurons += 1;
  EXPECT_EQ(1.0, empty->GetNeuron(0)->gain);
  ExpectWired(empty);
}

TEST(LayerDimensionsTest, SetAndGet) {
  TBasicNetwork net(2);
  auto* layer = new TSimpleLayer(&net, 0, 2);
  net.layers[0] = layer;
  net.layers[1] = new TSimpleLayer(&net, 1, 0);
  layer->GetDimensions(nullptr);  // no dimensions: nothing is copied
  const int dims[3] = {4, 5, 6};
  layer->SetDimensions(3, dims);
  int got[3] = {};
  layer->GetDimensions(got);
  EXPECT_EQ(6, got[2]);
  layer->SetDimensions(0, nullptr);
  EXPECT_EQ(0, layer->numDimensions);
  // Clearing the dimensions leaves a null pointer, unlike the empty array a new layer starts with.
  EXPECT_EQ(nullptr, layer->dimensions);
}

// EXPECT_EXIT runs its statement in a child process, so damage done there, such as a deleted
// array, does not reach the layers used by the later checks.
TEST(LayerDeathTest, DimensionAndInsertAssertions) {
  TBasicNetwork net(2);
  auto* layer = new TSimpleLayer(&net, 0, 2);
  net.layers[0] = layer;
  auto* plain = new TTestLayer(&net, 1, 1);
  net.layers[1] = plain;
  EXPECT_EXIT(layer->SetDimensions(2, nullptr), testing::ExitedWithCode(3),
              "Assertion failed: parameters != NULL, file Layers\\.cpp, line ");
  const int dims[2] = {1, 2};
  // Two dimensions must be set in the parent process first, because GetDimensions returns before
  // its assertions when there are none.
  layer->SetDimensions(2, dims);
  EXPECT_EXIT(layer->GetDimensions(nullptr), testing::ExitedWithCode(3),
              "Assertion failed: parameters != NULL, file Layers\\.cpp, line ");
  // numDimensions stays 2 while the array is gone, which gets past the early return, and the valid
  // target passes the first assertion.
  EXPECT_EXIT(
      {
        delete[] layer->dimensions;
        layer->dimensions = nullptr;
        int got[2];
        layer->GetDimensions(got);
      },
      testing::ExitedWithCode(3), "Assertion failed: dimensions != NULL, file Layers\\.cpp, line ");
  EXPECT_EXIT(plain->InsertNeuron(0), testing::ExitedWithCode(3),
              "Assertion failed: false, file Layers\\.cpp, line ");
  // A neuron inserted into a layer without a common function stays on "error".
  EXPECT_EXIT(
      {
        layer->GetNeuron(0)->SetActivationFunction(ActLinear);
        layer->InsertNeuron(2);
        layer->numNeurons += 1;
        layer->EvaluateAll(layer->values);
      },
      testing::ExitedWithCode(3), "Assertion failed: false, file ActFunctions\\.cpp, line ");
}

}  // namespace

// The basic network as a whole: connecting, the weight vector, the forward
// pass, structural edits, copies.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BasicNetwork.h"
#include "ConnectedConnections.h"
#include "PrunedConnections.h"
#include "Random.h"
#include "Sanitizer.h"

namespace {

// A network with a TSimpleLayer of sizes[i] neurons at every position (the
// input position gets a TSimpleInputLayer), all "linear".
std::unique_ptr<TBasicNetwork> MakeNetwork(const std::vector<int>& sizes, int inLayer = 1) {
  // The network starts with empty layer slots, one per entry of `sizes`; the loop below fills them
  // all, which copying requires: CopyingAHalfBuiltNetwork shows a null slot ending in an
  // assertion.
  auto net = std::make_unique<TBasicNetwork>(static_cast<int>(sizes.size()));
  net->inLayer = inLayer;
  for (int i = 0; i < net->numLayers; ++i) {
    const int n = sizes[static_cast<std::size_t>(i)];
    if (i == inLayer)
      net->layers[i] = new TSimpleInputLayer(net.get(), i, n);
    else
      net->layers[i] = new TSimpleLayer(net.get(), i, n);
    net->layers[i]->SetActivationFunction(ActLinear);
  }
  return net;
}

// The vector is sized by GetNumWeights and filled by GetWeights under the same selector, so the
// two must count alike. A mismatch fails the test, but the vector is still returned.
std::vector<double> Weights(TBasicNetwork& net, int selector = FMaskExists) {
  std::vector<double> w(static_cast<std::size_t>(net.GetNumWeights(selector)));
  EXPECT_EQ(static_cast<int>(w.size()), net.GetWeights(w.data(), selector));
  return w;
}

// Sets the weight vector to 1, 2, 3, ...
void Number(TBasicNetwork& net) {
  // Small whole numbers are exact as doubles, so tests can compare with EXPECT_EQ and tell from a
  // value which arc survived an edit and where it moved.
  std::vector<double> w(static_cast<std::size_t>(net.GetNumWeights(FMaskExists)));
  for (std::size_t k = 0; k < w.size(); ++k) w[k] = static_cast<double>(k + 1);
  EXPECT_EQ(static_cast<int>(w.size()), net.SetWeights(w.data(), FMaskExists));
}

// Does nothing: CopiesAreDeepAndIndependent needs just an address to register under a name.
void Custom(TBasicNeuron*, double) {}

// Turns a traversal into one string, so that a single comparison checks both which arcs were
// visited and in what order. An arc from neuron 1 of layer 0 to neuron 0 of layer 2 reads "0:1>2:0
// ", with a space after the last arc too.
class TRecorder : public TIterateObj {
 public:
  std::string seen;
  void Visit() override {
    seen += std::to_string(fromLayer) + ":" + std::to_string(fromNode) + ">" +
            std::to_string(toLayer) + ":" + std::to_string(toNode) + " ";
  }
};

TEST(NetworkTest, FreshNetworkHasNoWeights) {
  auto net = MakeNetwork({2, 3, 1});
  EXPECT_EQ(0, net->GetNumWeights(FMaskExists));
  EXPECT_EQ(0, net->GetNumWeights(0));
  EXPECT_STREQ("Basic", net->GetNetworkType());
}

TEST(NetworkTest, ConnectAndDisconnect) {
  auto net = MakeNetwork({1, 4, 2});
  net->Connect(1, 2);
  // Blocks are indexed [to][from], the reverse of Connect's argument order. The pointer is kept to
  // show that a second Connect leaves the same block in place.
  TBasicConnections* block = net->priv_conns_index[2][1];
  EXPECT_STREQ("Pruneable", block->GetConnectionsNType());
  EXPECT_EQ(std::vector<double>(8, 0.0), Weights(*net));
  // Nonzero weights make a reset visible: a second Connect that cleared the block would turn the
  // last of the 8 weights (4 sources x 2 destinations) from 8 back to 0.
  Number(*net);
  net->Connect(1, 2);  // already connected: the block and its weights stay
  EXPECT_EQ(block, net->priv_conns_index[2][1]);
  EXPECT_EQ(8.0, Weights(*net)[7]);
  net->Disconnect(1, 2);
  EXPECT_EQ(0, net->GetNumWeights(FMaskExists));
  // Disconnect leaves an "Empty" block in the slot instead of null, still carrying its layer
  // numbers, so code that walks the index can go on dereferencing it.
  EXPECT_STREQ("Empty", net->priv_conns_index[2][1]->GetConnectionsNType());
  EXPECT_EQ(1, net->priv_conns_index[2][1]->fromLayer);
  EXPECT_EQ(2, net->priv_conns_index[2][1]->toLayer);
  // A fully connected block is kept by Connect, too.
  net->priv_conns_index[2][1]->Destroy();
  // After Destroy the slot must be refilled before the network is used again, as the network
  // reaches its blocks through this index.
  net->priv_conns_index[2][1] = new TConnectedConnections(net.get(), 1, 2);
  net->Connect(1, 2);
  EXPECT_STREQ("FullyConnected", net->priv_conns_index[2][1]->GetConnectionsNType());
}

TEST(NetworkTest, WeightVectorRunsSourceLayerOuterDestinationInner) {
  auto net = MakeNetwork({1, 2, 1});
  // Connected in the opposite order to the expected vector on purpose: the position of a block's
  // weights follows its source layer's number, not the order of the Connect calls.
  net->Connect(1, 2);
  net->Connect(0, 2);
  *net->priv_conns_index[2][0]->GetWeightPtr(0, 0) = 5.0;
  *net->priv_conns_index[2][1]->GetWeightPtr(0, 0) = 6.0;
  *net->priv_conns_index[2][1]->GetWeightPtr(1, 0) = 7.0;
  EXPECT_EQ((std::vector<double>{5, 6, 7}), Weights(*net));
  net->Connect(2, 1);  // from 2 comes after from 1
  *net->priv_conns_index[1][2]->GetWeightPtr(0, 1) = 8.0;
  // The new block runs from the one neuron of layer 2 to the two of layer 1, so it adds two
  // values: the untouched 0 for neuron 0 and the 8 for neuron 1.
  EXPECT_EQ((std::vector<double>{5, 6, 7, 0, 8}), Weights(*net));
  const double in[5] = {-1, -2, -3, -4, -5};
  // Nothing is frozen yet, so selector 0 covers all five arcs and SetWeights returns 5. The third
  // value, -3, belongs to the arc from neuron 1 of layer 1, the fifth to the last arc of the
  // backward block.
  EXPECT_EQ(5, net->SetWeights(in, 0));
  EXPECT_EQ(-3.0, *net->priv_conns_index[2][1]->GetWeightPtr(1, 0));
  EXPECT_EQ(-5.0, *net->priv_conns_index[1][2]->GetWeightPtr(0, 1));
  // Selector 0 leaves out frozen arcs; FMaskExists keeps them.
  net->priv_conns_index[2][1]->Freeze(0, 0);
  EXPECT_EQ(5, net->GetNumWeights(FMaskExists));
  EXPECT_EQ(4, net->GetNumWeights(0));
  EXPECT_EQ(4, net->GetNumWeights(FMaskAll));
  // The missing value is -2, the weight of the arc just frozen; the others close up, so an arc's
  // position in the vector depends on the selector.
  EXPECT_EQ((std::vector<double>{-1, -3, -4, -5}), Weights(*net, 0));
}

// Layers of 1, 2 and 2 neurons: a pruneable block from layer 0 and a fully
// connected one from layer 1 into layer 2, randomized by a process that has
// drawn nothing yet. Exits 0 when the weights are the pinned ones.
[[noreturn]] void RandomizeWithFreshGeneratorAndExit() {
  // The exit code tells the parent what went wrong: 2 for a generator that was already used, 3 for
  // a different first draw, 1 for wrong weights or a wrong number of draws.
  if (ProcessRandom().State() != 1u) std::exit(2);
  auto net = MakeNetwork({1, 2, 2});
  net->Connect(0, 2);
  net->priv_conns_index[2][1]->Destroy();
  net->priv_conns_index[2][1] = new TConnectedConnections(net.get(), 1, 2);
  net->Randomize(-0.5, 0.5);
  TRandom fresh;
  // The draw is taken from a temporary copy, so `fresh` itself does not advance and d[0] below is
  // still the first number of the sequence.
  if (TRandom(fresh).Next() != 346) std::exit(3);
  double d[6];
  for (double& x : d) x = UniformFromDraw(fresh.Next(), -0.5, 0.5);
  // Block (0 -> 2) first, then (1 -> 2): storage order within each, read
  // back source-major for the fully connected block.
  const std::vector<double> expected = {d[0], d[1], d[2], d[4], d[3], d[5]};
  // The fully connected block draws d[2] to d[5] for w(0,0), w(1,0), w(0,1), w(1,1), source first.
  // Read back source by source it gives w(0,0), w(0,1), w(1,0), w(1,1), hence d[2], d[4], d[3],
  // d[5].
  const std::vector<double> got = Weights(*net);
  // Seventeen significant digits identify a double exactly; the death test shows this output when
  // it fails.
  for (double w : got) std::fprintf(stderr, "%.17g ", w);
  // Comparing the states as well proves that Randomize drew six numbers, no more and no fewer, so
  // code that draws afterwards sees the same sequence.
  std::exit(got == expected && ProcessRandom().State() == fresh.State() ? 0 : 1);
}

TEST(FreshGeneratorDeathTest, RandomizeGivesPinnedWeights) {
  // The threadsafe style runs the statement in a newly started copy of this
  // program, whose generator is fresh.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The style is a global flag, so the former one is saved and put back; otherwise later death
  // tests in this process would run in the slower style too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RandomizeWithFreshGeneratorAndExit(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(NetworkTest, PropagateThroughBiasHiddenAndOutput) {
  auto net = MakeNetwork({1, 2, 2});
  // A bias neuron puts out 1 without receiving input, which is why the weights from layer 0 enter
  // the sums below multiplied by 1.0.
  net->layers[0]->SetActivationFunction(ActBias);
  net->layers[2]->SetActivationFunction(ActSigmoid);
  net->Connect(0, 2);
  net->Connect(1, 2);
  const double w[6] = {0.5, -0.25, 1.5, -2.0, 0.75, 3.0};
  ASSERT_EQ(6, net->SetWeights(w, FMaskExists));
  // Block (0->2): w(0,0) = 0.5, w(0,1) = -0.25. Block (1->2), visiting order:
  // w(0,0) = 1.5, w(1,0) = -2.0, w(0,1) = 0.75, w(1,1) = 3.0.
  const double input[2] = {0.2, -0.4};
  double output[2];
  net->Propagate(input, output);
  // The sums are grouped as blocks, the one from layer 1 added up from 0.0 before it joins the
  // bias term, because EXPECT_EQ compares to the last bit and another grouping may round
  // differently. The values are about 0.5 + 0.3 + 0.8 = 1.6 and -0.25 + 0.15 - 1.2 = -1.3.
  const double net0 = 0.5 * 1.0 + (0.0 + 1.5 * 0.2 + -2.0 * -0.4);
  const double net1 = -0.25 * 1.0 + (0.0 + 0.75 * 0.2 + 3.0 * -0.4);
  EXPECT_EQ(1.0 / (std::exp(-net0) + 1.0), output[0]);
  EXPECT_EQ(1.0 / (std::exp(-net1) + 1.0), output[1]);
  // A second pass starts from zeros again.
  net->Propagate(input, output);
  // Net inputs left over from the first pass would be added to here and change the output.
  EXPECT_EQ(1.0 / (std::exp(-net0) + 1.0), output[0]);
}

TEST(NetworkTest, ForEachInArcAndOutArc) {
  auto net = MakeNetwork({1, 2, 2});
  net->Connect(0, 2);
  net->Connect(1, 2);
  net->Connect(2, 2);
  TRecorder v;
  net->ForEachInArc(v, 2, 1, FMaskExists);
  // Sources come in rising layer order and, within a layer, in rising neuron order. The layer's
  // connection to itself counts as well, so neuron 2:1 appears as its own source.
  EXPECT_EQ("0:0>2:1 1:0>2:1 1:1>2:1 2:0>2:1 2:1>2:1 ", v.seen);
  v.seen.clear();
  // Prune takes (from, to): this removes the arc from 1:1 to 2:0, and the traversal with
  // FMaskExists passes over it.
  net->priv_conns_index[2][1]->Prune(1, 0);
  net->ForEachOutArc(v, 1, 1, FMaskExists);
  EXPECT_EQ("1:1>2:1 ", v.seen);
}

TEST(NetworkTest, InsertNodeGrowsEveryTouchingBlockInDrawOrder) {
  // 0 bias (1), 1 input (2), 2 hidden (2), 3 output (1)
  auto net = MakeNetwork({1, 2, 2, 1});
  net->Connect(0, 2);
  net->Connect(1, 2);
  net->Connect(2, 3);
  net->Connect(0, 3);
  Number(*net);  // (0->2): 1 2; (0->3): 3; (1->2): 4 5 6 7; (2->3): 8 9
  // Copies the state before the insertion, so the test can replay the same draws without
  // disturbing the process generator.
  TRandom copy(ProcessRandom().State());
  net->InsertNode(2, 2, -1.0, 1.0, true);  // appends a third hidden neuron
  EXPECT_EQ(3, net->layers[2]->numNeurons);
  // Draws: row of (0->2), row of (1->2), column of (2->3), in that order.
  const double a = UniformFromDraw(copy.Next(), -1.0, 1.0);
  const double b = UniformFromDraw(copy.Next(), -1.0, 1.0);
  const double c = UniformFromDraw(copy.Next(), -1.0, 1.0);
  const double d = UniformFromDraw(copy.Next(), -1.0, 1.0);
  // Existing weights keep their order and the new ones slip in where their arcs belong: a is the
  // third destination of (0->2), b and c are the third row of (1->2), and d is the third source of
  // (2->3).
  EXPECT_EQ((std::vector<double>{1, 2, a, 3, 4, 5, 6, 7, b, c, 8, 9, d}), Weights(*net));
  EXPECT_EQ(copy.State(), ProcessRandom().State());
  EXPECT_EQ(2, net->layers[2]->GetNeuron(2)->index);

  // Removing hidden neuron 0 drops its incoming weights 1, 4 and 5 and its outgoing weight 8. The
  // neurons behind it move down by one, and their `index` must follow.
  net->RemoveNode(2, 0);
  EXPECT_EQ((std::vector<double>{2, a, 3, 6, 7, b, c, 9, d}), Weights(*net));
  EXPECT_EQ(0, net->layers[2]->GetNeuron(0)->index);
}

TEST(NetworkTest, InsertNodeUnattachedLeavesPruneableArcsAbsent) {
  auto net = MakeNetwork({1, 2, 2, 1});
  net->Connect(1, 2);
  net->Connect(2, 3);
  const std::uint32_t before = ProcessRandom().State();
  net->InsertNode(2, 0, -1.0, 1.0, false);
  // Absent arcs take no random numbers, so an unattached insertion leaves the sequence of later
  // draws unchanged.
  EXPECT_EQ(before, ProcessRandom().State());
  EXPECT_EQ(6, net->GetNumWeights(FMaskExists));
  EXPECT_FALSE(net->priv_conns_index[2][1]->IsValid(1, 0));
  EXPECT_FALSE(net->priv_conns_index[3][2]->IsValid(0, 0));
  // The new neuron took position 0, so the former neuron 0 is now neuron 1 and must have kept its
  // arc to the output. The count stays at 4 + 2 = 6.
  EXPECT_TRUE(net->priv_conns_index[3][2]->IsValid(1, 0));
}

TEST(NetworkTest, SelfConnectedLayerFollowsNodeEdits) {
  auto net = MakeNetwork({1, 1, 2, 1});
  // One block is both the incoming and the outgoing block of layer 2, so an inserted neuron must
  // add a row and a column to it, and a removal must take both away.
  net->Connect(2, 2);
  Number(*net);  // w(0,0)=1, w(1,0)=2, w(0,1)=3, w(1,1)=4
  TRandom copy(ProcessRandom().State());
  net->InsertNode(2, 1, -1.0, 1.0, true);
  EXPECT_EQ(9, net->GetNumWeights(FMaskExists));
  std::vector<double> draws;
  // Growing from 2 x 2 to 3 x 3 adds five arcs: two in the new column, drawn first, and three in
  // the new row. The new neuron's arc to itself lies in both but is drawn once, with the row.
  for (int k = 0; k < 5; ++k) draws.push_back(UniformFromDraw(copy.Next(), -1.0, 1.0));
  // New column over the old rows first, then the new row over all columns.
  EXPECT_EQ((std::vector<double>{1, draws[0], 2, draws[2], draws[3], draws[4], 3, draws[1], 4}),
            Weights(*net));
  net->RemoveNode(2, 1);
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), Weights(*net));
}

// input 0 (1) -> hidden 1 (2) -> hidden 2 (2) -> output 3 (1)
TEST(NetworkTest, PruneNodesCascadesDownwards) {
  auto net = MakeNetwork({1, 2, 2, 1}, 0);
  net->Connect(0, 1);
  net->Connect(1, 2);
  net->Connect(2, 3);
  Number(*net);  // (0->1): 1 2; (1->2): 3 4 5 6; (2->3): 7 8
  net->priv_conns_index[3][2]->Prune(1, 0);  // hidden 2:1 feeds nothing
  net->priv_conns_index[2][1]->Prune(1, 0);  // hidden 1:1 feeds only 2:1
  // Neuron 2:1 has to go first: its removal takes away the last outgoing arc of 1:1, which can
  // then be removed in the same call. Walking the layers upwards would miss that.
  EXPECT_EQ(2, net->PruneNodes());
  EXPECT_EQ(1, net->layers[1]->numNeurons);
  EXPECT_EQ(1, net->layers[2]->numNeurons);
  // The survivors are the weights between the neurons numbered 0: 1 from (0->1), 3 from (1->2) and
  // 7 from (2->3).
  EXPECT_EQ((std::vector<double>{1, 3, 7}), Weights(*net));
  EXPECT_EQ(0, net->PruneNodes());
}

TEST(NetworkTest, PruneNodesSkipsInputOutputAndLayersAbove) {
  auto net = MakeNetwork({1, 2, 1, 3});
  // With the output moved down to layer 2, layer 3 lies beyond it. Its three neurons feed nothing,
  // yet PruneNodes must leave them alone.
  net->outLayer = 2;
  net->Connect(1, 2);
  // Layer 0 feeds nothing and is removed; layer 3 is above the output layer.
  EXPECT_EQ(1, net->PruneNodes());
  // The layer loses its neuron but stays in the network with a size of 0, so layer numbers do not
  // shift.
  EXPECT_EQ(0, net->layers[0]->numNeurons);
  EXPECT_EQ(3, net->layers[3]->numNeurons);
  EXPECT_EQ(2, net->layers[1]->numNeurons);
}

TEST(NetworkTest, InsertAndRemoveLayerRenumberBlocksAndLayers) {
  auto net = MakeNetwork({1, 2, 2});
  net->Connect(0, 2);
  net->Connect(1, 2);
  Number(*net);
  const std::vector<double> before = Weights(*net);
  auto* added = new TSimpleLayer(net.get(), 0, 3);
  added->SetActivationFunction(ActBias);
  net->InsertLayer(0, added);
  EXPECT_EQ(4, net->numLayers);
  // Both special positions move up with their layers, from 1 to 2 and from 2 to 3, since the new
  // layer went in below them.
  EXPECT_EQ(2, net->inLayer);
  EXPECT_EQ(3, net->outLayer);
  // The new layer has no arcs, and the old layers keep their order relative to one another, so the
  // weight vector is unchanged although the block (0->2) is now (1->3).
  EXPECT_EQ(before, Weights(*net));
  EXPECT_STREQ("Pruneable", net->priv_conns_index[3][1]->GetConnectionsNType());
  EXPECT_STREQ("Pruneable", net->priv_conns_index[3][2]->GetConnectionsNType());
  for (int to = 0; to < 4; ++to) {
    EXPECT_FALSE(net->priv_conns_index[to][0]->IsConnected());
    EXPECT_FALSE(net->priv_conns_index[0][to]->IsConnected());
    for (int from = 0; from < 4; ++from) {
      EXPECT_EQ(from, net->priv_conns_index[to][from]->fromLayer);
      EXPECT_EQ(to, net->priv_conns_index[to][from]->toLayer);
      // The flat array and the index are two views of the same blocks, with `to` choosing the row
      // of numLayers entries. An edit that renumbers one must keep the other in step.
      EXPECT_EQ(net->priv_conns[to * 4 + from], net->priv_conns_index[to][from]);
    }
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i, net->layers[i]->layerNumber);
    if (net->layers[i]->numNeurons > 0) {
      EXPECT_EQ(i, net->layers[i]->GetNeuron(0)->layerNumber);
    }
  }
  EXPECT_EQ(3, net->layers[0]->numNeurons);
  EXPECT_STREQ("Input", net->layers[2]->GetLayerType());
  // The forward pass runs on the new numbering.
  const double input[2] = {1.0, 1.0};
  double output[2];
  // Stderr is captured so that a complaint printed during the forward pass fails the test, even if
  // the pass itself returns normally.
  testing::internal::CaptureStderr();
  net->Propagate(input, output);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());

  // Gives the layer real arcs (3 x 2 = 6) before it is removed, so the removal also has to drop a
  // connected block and not just empty ones.
  net->Connect(0, 3);
  net->RemoveLayer(0);
  EXPECT_EQ(3, net->numLayers);
  EXPECT_EQ(1, net->inLayer);
  EXPECT_EQ(2, net->outLayer);
  EXPECT_EQ(before, Weights(*net));
  EXPECT_EQ(1, net->layers[1]->GetNeuron(1)->layerNumber);

  // Appending a layer after the last one is allowed.
  net->InsertLayer(3, new TSimpleLayer(net.get(), 3, 1));
  // Appending does not move the output: it stays at layer 2. That is also why layer 3 can be
  // removed again below, as RemoveLayer refuses the output layer.
  EXPECT_EQ(2, net->outLayer);
  EXPECT_EQ(3, net->layers[3]->layerNumber);
  net->Connect(2, 3);
  net->RemoveLayer(3);
  EXPECT_EQ(before, Weights(*net));
}

TEST(NetworkTest, CopiesAreDeepAndIndependent) {
  auto net = MakeNetwork({1, 2, 2});
  net->layers[0]->SetActivationFunction(ActBias);
  net->Connect(0, 2);
  net->Connect(1, 2);
  Number(*net);
  // A frozen arc shows whether the copy takes over the masks as well as the weights: 5 of the 6
  // arcs must remain unfrozen in it.
  net->priv_conns_index[2][1]->Freeze(1, 1);
  net->registry->Register(Custom, "custom");

  TBasicNetwork copy(*net);
  EXPECT_EQ(Weights(*net), Weights(copy));
  EXPECT_EQ(5, copy.GetNumWeights(0));
  EXPECT_EQ(ActBias, copy.layers[0]->commonFunction);
  // Layers and blocks point back to their network. In a copy these pointers must lead to the copy,
  // or it would work through the source and be left dangling once that is destroyed.
  EXPECT_EQ(&copy, copy.layers[1]->network);
  EXPECT_EQ(&copy, copy.priv_conns_index[2][1]->network);
  EXPECT_EQ(10, copy.registry->count);  // fresh registry: defaults only
  EXPECT_NE(net->registry.get(), copy.registry.get());
  const double input[2] = {1.0, 2.0};
  double a[2], b[2];
  net->Propagate(input, a);
  copy.Propagate(input, b);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  *net->priv_conns_index[2][1]->GetWeightPtr(0, 0) = 100.0;
  // Changes a weight's owner on the source side after the copy was made; the copy must keep its
  // first weight of 1 and all six arcs.
  net->Disconnect(0, 2);
  EXPECT_EQ(1.0, Weights(copy)[0]);
  EXPECT_EQ(6, copy.GetNumWeights(FMaskExists));

  // Assignment from a network of another size releases the former parts.
  auto bigger = MakeNetwork({1, 3, 2, 2});
  bigger->Connect(1, 3);
  Number(*bigger);
  copy = *bigger;
  EXPECT_EQ(4, copy.numLayers);
  EXPECT_EQ(3, copy.outLayer);
  EXPECT_EQ(Weights(*bigger), Weights(copy));
  EXPECT_EQ(&copy, copy.priv_conns_index[3][1]->network);
  EXPECT_EQ(&copy, copy.layers[3]->network);
  copy = copy;  // nothing happens
  EXPECT_EQ(Weights(*bigger), Weights(copy));
  // Destroying the source shows that the assigned network shares no storage with it: its 3 x 2 = 6
  // arcs must still be countable.
  bigger.reset();
  EXPECT_EQ(6, copy.GetNumWeights(FMaskExists));
}

TEST(NetworkDeathTest, EditsOfProtectedLayersAndBadPositions) {
  auto net = MakeNetwork({1, 2, 2, 1});
  // `message` is the asserted condition as a regular expression, so parentheses and brackets in it
  // are escaped.
  struct Case {
    std::function<void()> edit;
    const char* message;
  };
  const Case cases[] = {
      {[&] { net->InsertNode(-1, 0, 0, 1, true); }, "LayerNum>=0"},
      {[&] { net->InsertNode(4, 0, 0, 1, true); }, "LayerNum<numLayers"},
      {[&] { net->InsertNode(1, 0, 0, 1, true); }, "LayerNum!=inLayer"},
      {[&] { net->InsertNode(3, 0, 0, 1, true); }, "LayerNum!=outLayer"},
      {[&] { net->InsertNode(2, -1, 0, 1, true); }, "node>=0"},
      {[&] { net->InsertNode(2, 7, 0, 1, true); }, "node<=GetNumNeurons\\(\\)"},
      {[&] { net->InsertNode(2, 3, 0, 1, true); }, "node<=layers\\[LayerNum\\]->numNeurons"},
      {[&] { net->RemoveNode(2, 6); }, "node<GetNumNeurons\\(\\)"},
      {[&] { net->RemoveNode(2, 2); }, "node<layers\\[LayerNum\\]->numNeurons"},
      {[&] { net->RemoveNode(0, 1); }, "node<layers\\[LayerNum\\]->numNeurons"},
      {[&] { net->RemoveNode(3, 0); }, "LayerNum!=outLayer"},
      {[&] { net->InsertLayer(5, nullptr); }, "LayerNum<=numLayers"},
      {[&] { net->InsertLayer(-1, nullptr); }, "LayerNum>=0"},
      {[&] { net->RemoveLayer(1); }, "LayerNum!=inLayer"},
      {[&] { net->RemoveLayer(3); }, "LayerNum!=outLayer"},
      {[&] { net->RemoveLayer(4); }, "LayerNum<numLayers"},
  };
  // The edits run in child processes, so this network stays as built for the next case. Two bounds
  // are told apart: with six neurons in all, node 7 breaks the network-wide limit, while node 3
  // passes it and breaks that of the two-neuron layer. Inserting at 2 would append, but removing
  // at 2 is out of range.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(c.edit(), testing::ExitedWithCode(3),
                std::string("Assertion failed: ") + c.message + ", file BasicNetwork\\.cpp, line ");
  }
  net->Connect(1, 2);
  net->priv_conns_index[2][1]->Destroy();
  net->priv_conns_index[2][1] = new TConnectedConnections(net.get(), 1, 2);
  // A fully connected block has no way to mark an arc as absent, so it accepts new neurons
  // attached alone; the assertion comes from the block, not from the network.
  EXPECT_EXIT(net->InsertNode(2, 0, 0, 1, false), testing::ExitedWithCode(3),
              "Assertion failed: attached, file ConnectedConnections\\.cpp, line ");
}

TEST(NetworkDeathTest, CopyingAHalfBuiltNetwork) {
  TBasicNetwork net(2);
  // Position 1 is left null, so the copy gets past the first layer and stops at the second.
  net.layers[0] = new TSimpleLayer(&net, 0, 1);
  EXPECT_EXIT(TBasicNetwork copy(net), testing::ExitedWithCode(3),
              "Assertion failed: x\\.layers\\[i\\] != NULL, file BasicNetwork\\.cpp, line ");
}

#ifndef TESSEL_UNDER_ASAN
// Caps the address space at what the process uses now plus `headroom` bytes,
// so that the next allocation larger than that fails.
void CapMemory(std::size_t headroom) {
  // The first number in statm is the whole virtual size of the process in pages, the same quantity
  // that RLIMIT_AS limits.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t cap = static_cast<rlim_t>(pages * 4096 + headroom);
  // The hard limit is lowered too, and an ordinary process cannot raise it again, so this belongs
  // in the child process of a death test.
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
}

constexpr std::size_t kMiB = 1024 * 1024;
#endif

// 5000 x 5000 arcs: 200 MB of weights and 25 MB of masks; a cap of 100 MB
// fails the weights, one of 210 MB only the masks.
TEST(AllocationDeathTest, FailedBlockAndLayerAllocationsEndWithTheirCondition) {
#ifdef TESSEL_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator reports failed allocations itself";
#else
  // Built before the cap is set, so the layers themselves do not count against the headroom.
  auto net = MakeNetwork({1, 5000, 5000});
  struct Case {
    std::function<void()> allocate;
    const char* pattern;
  };
  // Weights take 25,000,000 x 8 = 200,000,000 bytes. 100 MiB is 104,857,600, too little for them;
  // 210 MiB is 220,200,960, which leaves about 20 million after the weights, short of the 25
  // million for the masks.
  const Case cases[] = {
      {[&] {
         CapMemory(100 * kMiB);
         TConnectedConnections* b = new TConnectedConnections(net.get(), 1, 2);
         b->Destroy();
       },
       "Assertion failed: array_weights != nil, file ConnectedConnections\\.cpp, line "},
      {[&] {
         CapMemory(100 * kMiB);
         net->Connect(1, 2);
       },
       "Assertion failed: array_weights != nil, file PrunedConnections\\.cpp, line "},
      {[&] {
         CapMemory(210 * kMiB);
         net->Connect(1, 2);
       },
       "Assertion failed: array_masks != nil, file PrunedConnections\\.cpp, line "},
      {[&] {
         net->Connect(1, 2);
         // The cap comes after Connect, so the source block exists in full and the allocation that
         // fails is the one made by the copy.
         CapMemory(100 * kMiB);
         TBasicNetwork copy(*net);
       },
       "Assertion failed: x -> array_weights != nil, file PrunedConnections\\.cpp, line "},
      {[&] {
         net->Connect(1, 2);
         CapMemory(210 * kMiB);
         TBasicNetwork copy(*net);
       },
       "Assertion failed: x -> array_masks != nil, file PrunedConnections\\.cpp, line "},
      {[&] {
         net->priv_conns_index[2][1]->Destroy();
         net->priv_conns_index[2][1] = new TConnectedConnections(net.get(), 1, 2);
         CapMemory(100 * kMiB);
         TBasicNetwork copy(*net);
       },
       "Assertion failed: x -> array_weights != nil, file ConnectedConnections\\.cpp, line "},
      {[&] {
         CapMemory(150 * kMiB);  // 80 MB of values fit, 400 MB of neurons do not
         TLayerHolder layer(new TSimpleLayer(net.get(), 0, 10000000));
       },
       "Assertion failed: nodes != NULL, file Layers\\.cpp, line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The limit and the changes to the network end with the child process, so the cases do not
    // affect one another.
    EXPECT_EXIT(c.allocate(), testing::ExitedWithCode(3), c.pattern);
  }
#endif
}

}  // namespace

/*
 * Exercises a fully connected weight block between two layers: storage order, visiting, random
 * filling, net input, growth and shrinkage, cloning and the calls it rejects. A fixture builds a
 * three-layer network and puts the block under test into the network's pair table. Many tests
 * first number the weights so that each value names its arc, then compare whole sequences. Tests
 * that resize change the layer first and tell the block afterwards. Random fills are checked by
 * replaying a generator copied from the state of the process-wide one, so the number and order of
 * draws matter as well as the values.
 */
#include "ConnectedConnections.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "BasicNetwork.h"
#include "PrunedConnections.h"
#include "Random.h"

namespace {

// With no accessible destructor, neither delete nor a local variable can end a block here, which
// is why Install calls Destroy() on the one it replaces.
static_assert(!std::is_destructible<TConnectedConnections>::value, "blocks end through Destroy()");

// Records each visited arc as "f>t=w " so one string shows order and values.
class TWeightRecorder : public TIterateObj {
 public:
  std::string seen;
  void Visit() override {
    // The casts drop fractions, so weights must be whole numbers to be told apart.
    seen += std::to_string(fromNode) + ">" + std::to_string(toNode) + "=" +
            std::to_string(static_cast<int>(*weight)) + " ";
  }
};

// Layers of 1, 2 and 3 neurons; the block under test runs from layer 1
// (2 sources) to layer 2 (3 destinations).
class ConnectedBlockTest : public testing::Test {
 protected:
  TBasicNetwork net{3};
  // The same block sits in net.priv_conns_index[2][1]; the fixture never destroys it itself.
  TConnectedConnections* block = nullptr;

  // The layers go in before the block, whose 6 weights follow from the 2 and 3 neurons it joins.
  void SetUp() override {
    net.layers[0] = new TSimpleLayer(&net, 0, 1);
    net.layers[1] = new TSimpleInputLayer(&net, 1, 2);
    net.layers[2] = new TSimpleLayer(&net, 2, 3);
    block = Install(net, 1, 2);
  }

  // Replaces whatever block the pair holds. The table is indexed destination first, [to][from],
  // while the constructor takes the source first. The old block is ended before its slot is
  // overwritten, because the slot is the pointer used to reach it. The derived pointer is returned
  // so that tests can reach array_weights.
  static TConnectedConnections* Install(TBasicNetwork& n, int from, int to) {
    n.priv_conns_index[to][from]->Destroy();
    auto* b = new TConnectedConnections(&n, from, to);
    n.priv_conns_index[to][from] = b;
    return b;
  }

  // w(f, t) = 10 f + t + 1, loaded through the weight pointers.
  void Number() {
    // Tens give the source and units the destination plus one: arc 1->2 gets 10 + 2 + 1 = 13. No
    // weight is 0, so an arc left unset would show.
    for (int t = 0; t < 3; ++t)
      for (int f = 0; f < 2; ++f) *block->GetWeightPtr(f, t) = 10.0 * f + t + 1;
  }

  // Copies the raw array. The length comes from the layers' present sizes, so call it only once
  // the block has followed the last Grow or Shrink.
  std::vector<double> Storage() const {
    const int n = net.layers[1]->numNeurons * net.layers[2]->numNeurons;
    return std::vector<double>(block->array_weights, block->array_weights + n);
  }

  // A layer gains or loses a neuron as the network would do it.
  void Grow(int layer, int node) {
    // InsertNeuron leaves the count to its caller, so it is raised here. The block is not told:
    // the test must follow with InsertFromNode or InsertToNode at the same position.
    net.layers[layer]->InsertNeuron(node);
    net.layers[layer]->numNeurons += 1;
  }
  // The count drops before the block hears of it, so RemoveFromNode and RemoveToNode run with the
  // layer already at its new size.
  void Shrink(int layer, int node) {
    net.layers[layer]->RemoveNeuron(node);
    net.layers[layer]->numNeurons -= 1;
  }
};

TEST_F(ConnectedBlockTest, NewBlockIsAllZeroAndEveryArcExists) {
  EXPECT_STREQ("FullyConnected", block->GetConnectionsNType());
  EXPECT_TRUE(block->IsConnected());
  for (int selector : {0, FMaskExists, FMaskAll}) EXPECT_EQ(6, block->GetNumWeights(selector));
  EXPECT_EQ(std::vector<double>(6, 0.0), Storage());
  for (int t = 0; t < 3; ++t) {
    for (int f = 0; f < 2; ++f) {
      EXPECT_TRUE(block->IsValid(f, t));
      EXPECT_TRUE(block->IsTrainable(f, t));
      EXPECT_EQ(FMaskAll, block->GetFlags(f, t));
    }
  }
}

TEST_F(ConnectedBlockTest, StorageVisitingAndSourceMajorOrders) {
  Number();
  // Storage: destination-major.
  EXPECT_EQ((std::vector<double>{1, 11, 2, 12, 3, 13}), Storage());
  // GetWeights: source-major.
  double out[6];
  EXPECT_EQ(6, block->GetWeights(out, FMaskExists));
  EXPECT_EQ((std::vector<double>{1, 2, 3, 11, 12, 13}), std::vector<double>(out, out + 6));
  // ForEachArc: storage order.
  TWeightRecorder v;
  block->ForEachArc(v, 0);
  EXPECT_EQ("0>0=1 1>0=11 0>1=2 1>1=12 0>2=3 1>2=13 ", v.seen);
  v.seen.clear();
  block->ForEachArcFrom(v, 1, 0);
  EXPECT_EQ("1>0=11 1>1=12 1>2=13 ", v.seen);
  v.seen.clear();
  block->ForEachArcTo(v, 2, FMaskExists);
  EXPECT_EQ("0>2=3 1>2=13 ", v.seen);
  // The visitor keeps the flag from the last arc it was shown.
  EXPECT_TRUE(v.trainable);
  // SetWeights reads source-major too: a round trip is the identity.
  const double in[6] = {-1, -2, -3, -4, -5, -6};
  EXPECT_EQ(6, block->SetWeights(in, 0));
  // Arc 1->0 comes fourth in source-major order, after the three arcs of source 0, hence -4.
  EXPECT_EQ(-4.0, *block->GetWeightPtr(1, 0));
  EXPECT_EQ(6, block->GetWeights(out, 0));
  EXPECT_EQ(std::vector<double>(in, in + 6), std::vector<double>(out, out + 6));
}

TEST_F(ConnectedBlockTest, RandomizeDrawsInStorageOrderOrSetsLo) {
  std::uint32_t before = ProcessRandom().State();
  block->Randomize(0.5, 0.5);
  // Equal bounds must leave the generator alone, or every later random number would shift.
  EXPECT_EQ(before, ProcessRandom().State());
  EXPECT_EQ(std::vector<double>(6, 0.5), Storage());

  // A generator started from the present state gives the draws the block is about to take, so each
  // weight can be predicted exactly.
  TRandom copy(ProcessRandom().State());
  block->Randomize(-1.0, 1.0);
  const std::vector<double> weights = Storage();
  for (double w : weights) {
    EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), w);
    EXPECT_LT(w, 1.0);
    EXPECT_GE(w, -1.0);
  }
  // Equal states show that no draw was taken beyond one per weight.
  EXPECT_EQ(copy.State(), ProcessRandom().State());
}

TEST_F(ConnectedBlockTest, AddNetInputSumsPerDestination) {
  Number();
  net.layers[1]->values[0] = 0.5;
  net.layers[1]->values[1] = -2.0;
  double netInput[3] = {100.0, 0.0, 0.0};
  block->AddNetInput(netInput);
  // The sum is added to what the array already holds: 0.5 - 22 = -21.5, so 100 becomes 78.5.
  EXPECT_EQ(100.0 + (0.0 + 1.0 * 0.5 + 11.0 * -2.0), netInput[0]);
  EXPECT_EQ(0.0 + 2.0 * 0.5 + 12.0 * -2.0, netInput[1]);
  EXPECT_EQ(0.0 + 3.0 * 0.5 + 13.0 * -2.0, netInput[2]);
}

TEST_F(ConnectedBlockTest, BlocksWithAnEmptyLayerHoldNoWeights) {
  TBasicNetwork other(3);
  other.layers[0] = new TSimpleLayer(&other, 0, 0);
  other.layers[1] = new TSimpleLayer(&other, 1, 2);
  other.layers[2] = new TSimpleLayer(&other, 2, 0);
  TConnectedConnections* noSources = Install(other, 0, 1);
  TConnectedConnections* noTargets = Install(other, 1, 2);
  EXPECT_EQ(0, noSources->GetNumWeights(0));
  EXPECT_EQ(0, noTargets->GetNumWeights(0));
  // The 9.0 is a marker that any stray write would replace.
  double out[1] = {9.0};
  EXPECT_EQ(0, noSources->GetWeights(out, 0));
  EXPECT_EQ(9.0, out[0]);
  double netInput[2] = {1.0, 2.0};
  noSources->AddNetInput(netInput);  // adds 0.0 to each destination
  noTargets->AddNetInput(nullptr);   // no destination to touch
  EXPECT_EQ(1.0, netInput[0]);
  EXPECT_EQ(2.0, netInput[1]);
}

TEST_F(ConnectedBlockTest, ArcEditsThatDoNothing) {
  Number();
  block->UnPrune(1, 2);
  block->UnFreeze(1, 2);
  // Every arc here exists and is trainable already, so there is nothing to change. Passing
  // FMaskExists alone does not freeze the arc, as the last check shows.
  block->SetFlags(1, 2, FMaskExists);
  block->SetFlags(1, 2, FMaskAll);
  EXPECT_EQ(13.0, *block->GetWeightPtr(1, 2));
  EXPECT_TRUE(block->IsTrainable(1, 2));
}

TEST_F(ConnectedBlockTest, InsertFromNodeShiftsColumnsAndDrawsNewOnes) {
  Number();
  Grow(1, 0);
  TRandom copy(ProcessRandom().State());
  block->InsertFromNode(0, -1.0, 1.0, true);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *block->GetWeightPtr(0, t));
    // Old sources 0 and 1 are now 1 and 2, and their weights 1 to 3 and 11 to 13 move with them.
    EXPECT_EQ(t + 1.0, *block->GetWeightPtr(1, t));
    EXPECT_EQ(t + 11.0, *block->GetWeightPtr(2, t));
  }
  // One draw per destination, three in all; moved weights cost none.
  EXPECT_EQ(copy.State(), ProcessRandom().State());
  EXPECT_EQ(9, block->GetNumWeights(0));
  // Appending at the end keeps every old column in place.
  Grow(1, 3);
  block->InsertFromNode(3, 5.0, 5.0, true);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(t + 11.0, *block->GetWeightPtr(2, t));
    EXPECT_EQ(5.0, *block->GetWeightPtr(3, t));
  }
}

TEST_F(ConnectedBlockTest, RemoveThenInsertKeepsTheOtherColumns) {
  Number();
  Shrink(1, 0);
  block->RemoveFromNode(0);
  // With one source left, each row is a single weight.
  EXPECT_EQ((std::vector<double>{11, 12, 13}), Storage());
  Grow(1, 0);
  block->InsertFromNode(0, 0.0, 1.0, true);
  for (int t = 0; t < 3; ++t) EXPECT_EQ(t + 11.0, *block->GetWeightPtr(1, t));
}

TEST_F(ConnectedBlockTest, RowsFollowDestinationNeurons) {
  Number();
  Grow(2, 1);
  TRandom copy(ProcessRandom().State());
  // The new row is drawn over sources 0 and 1 in turn, and old rows 1 and 2 move to 2 and 3.
  block->InsertToNode(1, -2.0, 2.0, true);
  EXPECT_EQ(UniformFromDraw(copy.Next(), -2.0, 2.0), *block->GetWeightPtr(0, 1));
  EXPECT_EQ(UniformFromDraw(copy.Next(), -2.0, 2.0), *block->GetWeightPtr(1, 1));
  EXPECT_EQ(2.0, *block->GetWeightPtr(0, 2));
  EXPECT_EQ(13.0, *block->GetWeightPtr(1, 3));
  Shrink(2, 0);
  block->RemoveToNode(0);
  // Removing row 0 moves the others up by one. The 12 of old arc 1->1 went to row 2 on insertion
  // and is now back in row 1, below the drawn row.
  EXPECT_EQ(12.0, *block->GetWeightPtr(1, 1));
  EXPECT_EQ(3.0, *block->GetWeightPtr(0, 2));
  EXPECT_EQ(6, block->GetNumWeights(0));
}

TEST_F(ConnectedBlockTest, CloneCopiesIntoAnotherNetworkAndStaysApart) {
  Number();
  TBasicNetwork other(3);
  for (int i = 0; i < 3; ++i) other.layers[i] = new TSimpleLayer(&other, i, i + 1);
  TBlockHolder clone(block->Clone(other));
  EXPECT_EQ(&other, clone->network);
  EXPECT_EQ(1, clone->fromLayer);
  EXPECT_EQ(2, clone->toLayer);
  EXPECT_STREQ("FullyConnected", clone->GetConnectionsNType());
  *block->GetWeightPtr(1, 2) = -7.0;
  // The original was changed after cloning; the clone still shows 13 because it has its own
  // weights.
  EXPECT_EQ(13.0, *clone->GetWeightPtr(1, 2));
  EXPECT_EQ(6, clone->GetNumWeights(0));
}

// Pairs each arc's weight with the same arc of the other networks.
class TPairRecorder : public TIterateObj2 {
 public:
  std::string seen;
  void Visit() override {
    seen += std::to_string(static_cast<int>(*weight)) + "/" +
            std::to_string(static_cast<int>(*weight2)) + " ";
  }
};

class TTripleSum : public TIterateObj3 {
 public:
  double sum = 0.0;
  int count = 0;
  void Visit() override {
    sum += *weight + *weight2 + *weight3;
    ++count;
  }
};

TEST_F(ConnectedBlockTest, ForEachArc2And3WalkOtherNetworksInStep) {
  Number();
  TBasicNetwork other(3);
  for (int i = 0; i < 3; ++i) other.layers[i] = new TSimpleLayer(&other, i, i + 1);
  TConnectedConnections* otherBlock = Install(other, 1, 2);
  // Negative storage indices mark the other network's weights, so a pair shows which position was
  // read.
  for (int k = 0; k < 6; ++k) otherBlock->array_weights[k] = -k;
  TPairRecorder v;
  block->ForEachArc2(v, other, 0);
  // Both blocks are walked by the same storage position: the fourth visit pairs 12 with -3.
  EXPECT_EQ("1/0 11/-1 2/-2 12/-3 3/-4 13/-5 ", v.seen);
  TTripleSum v3;
  block->ForEachArc3(v3, other, net, FMaskExists);
  EXPECT_EQ(6, v3.count);
  // The block's own network also serves as the third, so its weights count twice: 2 * 42 - 15 =
  // 69.
  EXPECT_EQ(2.0 * (1 + 11 + 2 + 12 + 3 + 13) - 15.0, v3.sum);
}

TEST_F(ConnectedBlockTest, LayerConnectedToItselfGrowsAndShrinksInBothDimensions) {
  TConnectedConnections* self = Install(net, 2, 2);
  for (int t = 0; t < 3; ++t)
    for (int f = 0; f < 3; ++f) *self->GetWeightPtr(f, t) = 10.0 * f + t;
  // One neuron is both a source and a destination here, so a single Grow is answered by a column
  // and a row insertion.
  Grow(2, 1);
  TRandom copy(ProcessRandom().State());
  self->InsertFromNode(1, -1.0, 1.0, true);  // the network's order: source first
  self->InsertToNode(1, -1.0, 1.0, true);
  EXPECT_EQ(16, self->GetNumWeights(0));
  const int old[4] = {0, -1, 1, 2};  // new position -> old position
  // The new column is drawn over the old rows, then the new row over every column.
  for (int t : {0, 2, 3}) EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *self->GetWeightPtr(1, t));
  // The corner weight 1->1 belongs to this second group, which makes 3 + 4 = 7 draws altogether.
  for (int f = 0; f < 4; ++f) EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *self->GetWeightPtr(f, 1));
  EXPECT_EQ(copy.State(), ProcessRandom().State());
  for (int t : {0, 2, 3})
    for (int f : {0, 2, 3}) EXPECT_EQ(10.0 * old[f] + old[t], *self->GetWeightPtr(f, t));
  Shrink(2, 1);
  self->RemoveFromNode(1);
  self->RemoveToNode(1);
  // Removing the same column and row restores the starting weights, 10 f + t.
  for (int t = 0; t < 3; ++t)
    for (int f = 0; f < 3; ++f) EXPECT_EQ(10.0 * f + t, *self->GetWeightPtr(f, t));
}

using ConnectedBlockDeathTest = ConnectedBlockTest;

// EXPECT_EXIT runs each statement in a child process and matches its error output, so the
// fixture's block survives from one check to the next. A failed assertion ends the process with
// code 3.
TEST_F(ConnectedBlockDeathTest, UnsupportedOperationsAndBadArguments) {
  EXPECT_EXIT(block->Prune(0, 0), testing::ExitedWithCode(3),
              "Assertion failed: false, file BasicConnections\\.cpp, line ");
  EXPECT_EXIT(block->Freeze(0, 0), testing::ExitedWithCode(3),
              "Assertion failed: false, file BasicConnections\\.cpp, line ");
  EXPECT_EXIT(block->SetFlags(0, 0, 0), testing::ExitedWithCode(3),
              "Assertion failed: \\(val==FMaskAll\\) \\|\\| \\(val==FMaskExists\\), file ");
  EXPECT_EXIT(block->InsertFromNode(0, 0.0, 1.0, false), testing::ExitedWithCode(3),
              "Assertion failed: attached, file ConnectedConnections\\.cpp, line ");
  EXPECT_EXIT(block->InsertToNode(0, 0.0, 1.0, false), testing::ExitedWithCode(3),
              "Assertion failed: attached, file ConnectedConnections\\.cpp, line ");
}

TEST_F(ConnectedBlockDeathTest, WalkingNetworksOfAnotherKindOrShape) {
  TBasicNetwork pruned(3);
  for (int i = 0; i < 3; ++i) pruned.layers[i] = new TSimpleLayer(&pruned, i, i + 1);
  // Connect on the base network makes a block of another kind, so the kind check stops the walk
  // before any arc is visited.
  pruned.Connect(1, 2);
  TPairRecorder v;
  EXPECT_EXIT(block->ForEachArc2(v, pruned, 0), testing::ExitedWithCode(3),
              "Assertion failed: conn1 -> GetConnectionsNType\\(\\) == conn2 -> "
              "GetConnectionsNType\\(\\), file ArcVisitors\\.cpp, line ");
  TTripleSum v3;
  // The second network passes the kind check here, so the message names conn3.
  EXPECT_EXIT(block->ForEachArc3(v3, net, pruned, 0), testing::ExitedWithCode(3),
              "Assertion failed: conn1 -> GetConnectionsNType\\(\\) == conn3 -> "
              "GetConnectionsNType\\(\\), file ArcVisitors\\.cpp, line ");
  TBasicNetwork smaller(3);
  for (int i = 0; i < 3; ++i) smaller.layers[i] = new TSimpleLayer(&smaller, i, 1);
  // Same kind but 1 by 1 instead of 2 by 3: the kind check passes and the shape check ends the
  // walk.
  Install(smaller, 1, 2);
  EXPECT_EXIT(block->ForEachArc2(v, smaller, 0), testing::ExitedWithCode(3),
              "Assertion failed: MatchesShapeIn\\(second\\), file ConnectedConnections\\.cpp");
}

}  // namespace

/*
 * Exercises the prunable block inside a small real network, checking masks, weights, visiting
 * order and use of the random generator after each kind of change. The fixture builds three
 * layers, lets the network install the block and hands the tests a pointer to it. Weights are
 * numbered by position, so a value found in the wrong cell shows where it came from. Tests that
 * resize a layer change the layer first and then call the block, since the block takes its new
 * dimensions from the layer.
 */
#include "PrunedConnections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "BasicNetwork.h"
#include "ConnectedConnections.h"
#include "Random.h"

namespace {

// The private destructor makes the trait false, so a stray delete or a block on the stack fails to
// compile.
static_assert(!std::is_destructible<TPrunedConnections>::value, "blocks end through Destroy()");

// Writes one token per visit, such as "0>2f " for a frozen arc from 0 to 2, so one string
// comparison checks selection, order and the trainable flag.
class TRecorder : public TIterateObj {
 public:
  std::string seen;
  void Visit() override {
    seen += std::to_string(fromNode) + ">" + std::to_string(toNode) + (trainable ? "" : "f") + " ";
  }
};

// Layers of 1, 2 and 3 neurons; the block under test runs from layer 1
// (2 sources) to layer 2 (3 destinations). The network's own Connect
// installs it.
class PrunedBlockTest : public testing::Test {
 protected:
  TBasicNetwork net{3};
  // Borrowed from the network's slot; the tests do not destroy it.
  TPrunedConnections* block = nullptr;

  // The layers must be in place before Connect, because the block's constructor reads their sizes.
  // Connect produces the derived type, which justifies the cast.
  void SetUp() override {
    net.layers[0] = new TSimpleLayer(&net, 0, 1);
    net.layers[1] = new TSimpleInputLayer(&net, 1, 2);
    net.layers[2] = new TSimpleLayer(&net, 2, 3);
    net.Connect(1, 2);
    block = static_cast<TPrunedConnections*>(net.priv_conns_index[2][1]);
  }

  // w(f, t) = 10 f + t + 1.
  void Number() {
    // The rows become 1 11, 2 12 and 3 13, all different, so a swapped index or a shifted row
    // cannot go unnoticed.
    for (int t = 0; t < 3; ++t)
      for (int f = 0; f < 2; ++f) *block->GetWeightPtr(f, t) = 10.0 * f + t + 1;
  }

  // One digit per arc in storage order, two digits per destination at first. The neuron counts are
  // read on each call, so the string follows later growth and shrinkage.
  std::string Masks() const {
    std::string s;
    const int n = net.layers[1]->numNeurons * net.layers[2]->numNeurons;
    for (int k = 0; k < n; ++k) s += static_cast<char>('0' + block->array_masks[k]);
    return s;
  }

  // The count has to be raised before the block's insert operation is called, because that
  // operation sizes its grids from it.
  void Grow(int layer, int node) {
    net.layers[layer]->InsertNeuron(node);
    net.layers[layer]->numNeurons += 1;
  }
  void Shrink(int layer, int node) {
    net.layers[layer]->RemoveNeuron(node);
    net.layers[layer]->numNeurons -= 1;
  }
};

TEST_F(PrunedBlockTest, NewBlockEveryArcExistsAndIsTrainable) {
  EXPECT_STREQ("Pruneable", block->GetConnectionsNType());
  EXPECT_EQ(6, block->GetNumWeights(FMaskExists));
  EXPECT_EQ(6, block->GetNumWeights(FMaskAll));
  EXPECT_EQ("333333", Masks());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(0.0, block->array_weights[k]);
}

// One row of the transition table: a starting mask, an operation by name, and the mask and weight
// expected afterwards.
struct MaskCase {
  int from;  // mask before
  const char* op;
  int to;           // mask after
  double weight;    // weight after, from 7.0
};

TEST_F(PrunedBlockTest, MaskStateTransitions) {
  // Stays parallel to names below, since a case finds its operation by the position of its name.
  // All of them act on arc (1, 2), the last cell of the grid.
  const std::function<void(TPrunedConnections*)> ops[] = {
      [](TPrunedConnections* b) { b->Freeze(1, 2); },
      [](TPrunedConnections* b) { b->UnFreeze(1, 2); },
      [](TPrunedConnections* b) { b->Prune(1, 2); },
      [](TPrunedConnections* b) { b->UnPrune(1, 2); },
      [](TPrunedConnections* b) { b->SetFlags(1, 2, 1); },
  };
  const char* names[] = {"Freeze", "UnFreeze", "Prune", "UnPrune", "SetFlags1"};
  const MaskCase cases[] = {
      {3, "Freeze", 1, 7.0},   {1, "UnFreeze", 3, 7.0}, {3, "Prune", 0, 0.0},
      {1, "Prune", 0, 0.0},    {0, "UnPrune", 3, 0.0},  {0, "UnFreeze", 0, 7.0},
      {0, "Freeze", 0, 7.0},   {3, "UnPrune", 3, 7.0},  {1, "UnPrune", 1, 7.0},
      {2, "Freeze", 0, 7.0},   {2, "UnPrune", 3, 0.0},  {2, "Prune", 0, 0.0},
      {2, "UnFreeze", 2, 7.0}, {0, "SetFlags1", 1, 7.0}, {3, "UnFreeze", 3, 7.0},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + c.op);
    // SetFlags leaves the weight alone, so 7.0 can lie under any mask, even 0. That separates
    // operations that clear the weight from those that only change flags.
    block->SetFlags(1, 2, static_cast<char>(c.from));
    *block->GetWeightPtr(1, 2) = 7.0;
    // The search has no end test, so every name in the cases must also appear in names.
    int op = 0;
    while (std::string(names[op]) != c.op) ++op;
    ops[op](block);
    EXPECT_EQ(c.to, block->GetFlags(1, 2));
    EXPECT_EQ(c.weight, *block->GetWeightPtr(1, 2));
    EXPECT_EQ((c.to & FMaskExists) != 0, block->IsValid(1, 2));
    EXPECT_EQ((c.to & FMaskTrainable) != 0, block->IsTrainable(1, 2));
  }
}

TEST_F(PrunedBlockTest, SelectorAndVisitingOrder) {
  Number();
  block->Prune(1, 0);
  // The masks are now 30, 33 and 13 by destination: five arcs exist and four of them are
  // trainable.
  block->Freeze(0, 2);
  EXPECT_EQ(5, block->GetNumWeights(FMaskExists));
  // Zero is not FMaskExists, so it selects the same arcs as FMaskAll.
  EXPECT_EQ(4, block->GetNumWeights(0));
  EXPECT_EQ(4, block->GetNumWeights(FMaskAll));
  double out[6] = {};
  EXPECT_EQ(5, block->GetWeights(out, FMaskExists));
  // w(0,0), w(0,1), w(1,1), w(0,2), w(1,2): destination-major, not source-major.
  EXPECT_EQ((std::vector<double>{1, 2, 12, 3, 13}), std::vector<double>(out, out + 5));
  TRecorder v;
  block->ForEachArc(v, FMaskExists);
  EXPECT_EQ("0>0 0>1 1>1 0>2f 1>2 ", v.seen);
  v.seen.clear();
  block->ForEachArc(v, 0);
  EXPECT_EQ("0>0 0>1 1>1 1>2 ", v.seen);
  v.seen.clear();
  block->ForEachArcFrom(v, 1, FMaskExists);
  EXPECT_EQ("1>1 1>2 ", v.seen);
  v.seen.clear();
  block->ForEachArcTo(v, 2, 0);
  EXPECT_EQ("1>2 ", v.seen);
  const double in[4] = {-1, -2, -3, -4};
  // Four values go to the four trainable arcs in visiting order, so the last one, -4, lands in
  // w(1,2) and the frozen arc is passed over.
  EXPECT_EQ(4, block->SetWeights(in, 0));
  EXPECT_EQ(3.0, *block->GetWeightPtr(0, 2));  // frozen: not selected
  EXPECT_EQ(-4.0, *block->GetWeightPtr(1, 2));
  // The flags array lists the existing arcs in the same order.
  char* flags = block->GetFlagsArray();
  // The length is given explicitly because the flags are raw bytes, one per existing arc, and are
  // not read as a terminated string.
  EXPECT_EQ(std::string("\3\3\3\1\3", 5), std::string(flags, 5));
  delete[] flags;
}

TEST_F(PrunedBlockTest, RandomizeDrawsForTrainableBitOnly) {
  Number();
  block->Freeze(0, 0);       // exists, frozen: kept
  block->Prune(1, 1);        // gone: kept at 0.0, no draw
  block->SetFlags(0, 2, 2);  // trainable but absent: drawn
  // A second generator started from the same state predicts each draw. Equal states at the end
  // show that exactly four draws were made, one per arc with the trainable bit.
  TRandom copy(ProcessRandom().State());
  block->Randomize(-1.0, 1.0);
  EXPECT_EQ(1.0, *block->GetWeightPtr(0, 0));
  EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *block->GetWeightPtr(1, 0));
  EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *block->GetWeightPtr(0, 1));
  EXPECT_EQ(0.0, *block->GetWeightPtr(1, 1));
  EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *block->GetWeightPtr(0, 2));
  EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *block->GetWeightPtr(1, 2));
  EXPECT_EQ(copy.State(), ProcessRandom().State());
  block->Randomize(0.25, 0.25);
  // Equal bounds assign the value directly, so the generator's state has not moved.
  EXPECT_EQ(copy.State(), ProcessRandom().State());
  EXPECT_EQ(1.0, *block->GetWeightPtr(0, 0));
  EXPECT_EQ(0.25, *block->GetWeightPtr(0, 2));
  // Nothing trainable: no draw at all.
  block->FreezeAll();
  // An arc left at mask 2 would still draw, so any such arc is pruned to get a block with no
  // trainable bit at all.
  for (int t = 0; t < 3; ++t)
    for (int f = 0; f < 2; ++f)
      if (block->GetFlags(f, t) == FMaskTrainable) block->Prune(f, t);
  block->Randomize(-1.0, 1.0);
  EXPECT_EQ(copy.State(), ProcessRandom().State());
}

TEST_F(PrunedBlockTest, AddNetInputUsesExistingArcsOnly) {
  Number();
  block->Freeze(0, 0);       // still used
  block->Prune(1, 1);        // not used
  block->SetFlags(0, 2, 2);  // not used
  *block->GetWeightPtr(0, 2) = 50.0;
  net.layers[1]->values[0] = 2.0;
  net.layers[1]->values[1] = 0.5;
  // The third entry starts at 1.0 to show that the block adds to what is there: 1.0 + 13 * 0.5
  // gives 7.5, and the 50.0 under mask 2 contributes nothing.
  double netInput[3] = {0.0, 0.0, 1.0};
  block->AddNetInput(netInput);
  EXPECT_EQ(1.0 * 2.0 + 11.0 * 0.5, netInput[0]);
  EXPECT_EQ(2.0 * 2.0, netInput[1]);
  EXPECT_EQ(1.0 + 13.0 * 0.5, netInput[2]);
}

TEST_F(PrunedBlockTest, InsertUnattachedAddsPrunedArcsWithoutDrawing) {
  Number();
  Grow(1, 1);
  const std::uint32_t before = ProcessRandom().State();
  // The new column goes between the old ones, so old source 1 becomes source 2 and its weights 11,
  // 12 and 13 move with it. Each row of masks turns from 33 into 303.
  block->InsertFromNode(1, -1.0, 1.0, false);
  EXPECT_EQ(before, ProcessRandom().State());
  EXPECT_EQ("303303303", Masks());
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(0.0, *block->GetWeightPtr(1, t));
    EXPECT_EQ(t + 11.0, *block->GetWeightPtr(2, t));
  }
  EXPECT_EQ(6, block->GetNumWeights(FMaskExists));

  Grow(2, 0);
  TRandom copy(ProcessRandom().State());
  // The attached row goes on top and draws for all three sources, including the one whose other
  // arcs are absent. The masks are then 333 followed by three times 303.
  block->InsertToNode(0, -1.0, 1.0, true);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), *block->GetWeightPtr(f, 0));
  EXPECT_EQ(copy.State(), ProcessRandom().State());
  EXPECT_EQ("333303303303", Masks());
}

TEST_F(PrunedBlockTest, RemoveDropsWeightsAndMasksTogether) {
  Number();
  block->Prune(0, 1);
  block->Freeze(1, 2);
  Shrink(2, 0);
  // The masks were 33, 03 and 31. Dropping the first row leaves 0331, and old w(1,1), which is 12,
  // is now w(1,0).
  block->RemoveToNode(0);
  EXPECT_EQ("0331", Masks());
  EXPECT_EQ(12.0, *block->GetWeightPtr(1, 0));
  Shrink(1, 0);
  // Dropping the first column leaves old source 1 alone, with masks 3 and 1 and weights 12 and 13.
  block->RemoveFromNode(0);
  EXPECT_EQ("31", Masks());
  EXPECT_EQ(12.0, *block->GetWeightPtr(0, 0));
  EXPECT_EQ(13.0, *block->GetWeightPtr(0, 1));
}

TEST_F(PrunedBlockTest, CloneCopiesWeightsAndMasks) {
  Number();
  block->Prune(1, 0);
  block->Freeze(0, 1);
  TBasicNetwork other(3);
  for (int i = 0; i < 3; ++i) other.layers[i] = new TSimpleLayer(&other, i, i + 1);
  // Clone does not put the block into the other network, so a holder keeps it for the test.
  TBlockHolder clone(block->Clone(other));
  EXPECT_EQ(&other, clone->network);
  EXPECT_STREQ("Pruneable", clone->GetConnectionsNType());
  EXPECT_EQ(0, clone->GetFlags(1, 0));
  EXPECT_EQ(FMaskExists, clone->GetFlags(0, 1));
  EXPECT_EQ(13.0, *clone->GetWeightPtr(1, 2));
  // Changing the original after the copy shows that the two blocks share neither masks nor
  // weights.
  block->UnPrune(1, 0);
  *block->GetWeightPtr(1, 2) = 0.0;
  EXPECT_EQ(0, clone->GetFlags(1, 0));
  EXPECT_EQ(13.0, *clone->GetWeightPtr(1, 2));
}

// Prints both weights of a pair as integers, which is exact for the whole numbers used here.
class TPairRecorder : public TIterateObj2 {
 public:
  std::string seen;
  void Visit() override {
    seen += std::to_string(static_cast<int>(*weight)) + "/" +
            std::to_string(static_cast<int>(*weight2)) + " ";
  }
};

TEST_F(PrunedBlockTest, ForEachArc2SelectsByThisBlocksMasks) {
  Number();
  TBasicNetwork other(net);  // same weights; then the copy loses some arcs
  other.priv_conns_index[2][1]->Prune(0, 0);
  *other.priv_conns_index[2][1]->GetWeightPtr(1, 0) = -5.0;
  block->Prune(0, 2);
  TPairRecorder v;
  // The arc pruned only in the copy is still visited, as 1/0, while the one pruned in this block,
  // w(0,2), is missing from the walk.
  block->ForEachArc2(v, other, FMaskExists);
  EXPECT_EQ("1/0 11/-5 2/2 12/12 13/13 ", v.seen);
}

TEST_F(PrunedBlockTest, LayerConnectedToItselfFollowsInsertAndRemove) {
  net.Connect(2, 2);
  auto* self = static_cast<TPrunedConnections*>(net.priv_conns_index[2][2]);
  for (int t = 0; t < 3; ++t)
    for (int f = 0; f < 3; ++f) *self->GetWeightPtr(f, t) = 10.0 * f + t;
  self->Prune(2, 0);
  Grow(2, 3);
  // The layer grows once but the block needs two steps, columns first and then rows. Calling them
  // the other way round would break the row counts they assume.
  self->InsertFromNode(3, 0.0, 1.0, false);
  self->InsertToNode(3, 0.0, 1.0, false);
  // The grid has 4 * 4 = 16 cells. Of the 9 old arcs 8 still exist, and the new row and column add
  // 7 absent ones.
  EXPECT_EQ(16, self->GetNumWeights(FMaskExists) + 7 + 1);  // 7 new arcs absent, 1 pruned
  for (int t = 0; t < 3; ++t)
    for (int f = 0; f < 3; ++f)
      if (!(f == 2 && t == 0)) {
        EXPECT_EQ(10.0 * f + t, *self->GetWeightPtr(f, t));
      }
  for (int k = 0; k < 4; ++k) {
    EXPECT_FALSE(self->IsValid(3, k));
    EXPECT_FALSE(self->IsValid(k, 3));
  }
  Shrink(2, 0);
  self->RemoveFromNode(0);
  self->RemoveToNode(0);
  // With neuron 0 gone the old indices drop by one: old w(1,1) = 11 is now w(0,0), and old w(2,2)
  // = 22 is now w(1,1).
  EXPECT_EQ(11.0, *self->GetWeightPtr(0, 0));
  EXPECT_EQ(22.0, *self->GetWeightPtr(1, 1));
  // The pruned arc went to neuron 0 and left with it. The four arcs among the old neurons 1 and 2
  // remain, and those of the unattached neuron stay absent.
  EXPECT_EQ(4, self->GetNumWeights(FMaskExists));
}

using PrunedBlockDeathTest = PrunedBlockTest;

TEST_F(PrunedBlockDeathTest, WalkingABlockOfAnotherKind) {
  TBasicNetwork other(3);
  for (int i = 0; i < 3; ++i) other.layers[i] = new TSimpleLayer(&other, i, i + 1);
  other.priv_conns_index[2][1]->Destroy();
  // The replacement has the same shape, so the shape check passes and it is the comparison of type
  // names that ends the process.
  other.priv_conns_index[2][1] = new TConnectedConnections(&other, 1, 2);
  TPairRecorder v;
  EXPECT_EXIT(block->ForEachArc2(v, other, 0), testing::ExitedWithCode(3),
              "Assertion failed: conn1 -> GetConnectionsNType\\(\\) == conn2 -> "
              "GetConnectionsNType\\(\\), file ArcVisitors\\.cpp, line ");
}

}  // namespace

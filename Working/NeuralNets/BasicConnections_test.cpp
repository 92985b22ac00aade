/*
 * Checks the shared block operations and the empty block against the fixture's small network. The
 * weight block runs from layer 1 to layer 2, and its arrays w and m hold arc (from, to) at to * 2
 * + from, with weights starting as 0.5, 1.5 and so on up to 5.5. Tests freeze or remove single
 * arcs, run an operation and compare the arrays, which pins down both the visiting order and the
 * effect of the selector. The last test checks that unsupported operations end the process with
 * code 3.
 */
#include "BasicConnections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "BasicNetwork.h"
#include "Random.h"
#include "TestModel.h"

namespace {

// Layers and blocks end only through Destroy(): a stray delete does not compile.
static_assert(!std::is_destructible<TBasicConnections>::value, "blocks end through Destroy()");
static_assert(!std::is_destructible<TEmptyConnections>::value, "blocks end through Destroy()");

TEST_F(BlockTest, EmptyBlockHasNoArcs) {
  TBasicConnections* empty = net.priv_conns_index[2][0];
  EXPECT_FALSE(empty->IsConnected());
  EXPECT_EQ(0, empty->GetNumWeights(FMaskExists));
  EXPECT_EQ(0, empty->GetNumWeights(0));
  // The values of 7.0 would show any write by a block that has no weights to copy.
  double out[2] = {7.0, 7.0};
  EXPECT_EQ(0, empty->GetWeights(out, FMaskExists));
  EXPECT_EQ(0, empty->SetWeights(out, 0));
  EXPECT_EQ(7.0, out[0]);
  double netInput[3] = {1.0, 2.0, 3.0};
  empty->AddNetInput(netInput);
  EXPECT_EQ(1.0, netInput[0]);
  EXPECT_EQ(3.0, netInput[2]);
  EXPECT_FALSE(empty->IsValid(0, 0));
  EXPECT_FALSE(empty->IsTrainable(1, 2));
  EXPECT_EQ(FMaskAll, empty->GetFlags(1, 2));
  // These are the two values that a block without flags accepts; neither changes anything.
  empty->SetFlags(0, 0, FMaskExists);
  empty->SetFlags(0, 0, FMaskAll);
  TRecorder v;
  empty->ForEachArc(v, FMaskExists);
  empty->ForEachArcTo(v, 0, FMaskExists);
  empty->ForEachArcFrom(v, 0, 0);
  TIterateObj2 v2;
  empty->ForEachArc2(v2, net, 0);
  TIterateObj3 v3;
  empty->ForEachArc3(v3, net, net, 0);
  EXPECT_EQ("", v.seen);
  // An equal generator state afterwards shows that neither randomizing nor inserting drew a
  // number.
  const std::uint32_t before = ProcessRandom().State();
  empty->Randomize(-1.0, 1.0);
  empty->InsertFromNode(0, -1.0, 1.0, true);
  empty->InsertToNode(0, -1.0, 1.0, false);
  empty->RemoveFromNode(0);
  empty->RemoveToNode(0);
  EXPECT_EQ(before, ProcessRandom().State());
  char* flags = empty->GetFlagsArray();
  delete[] flags;
}

TEST_F(BlockTest, EmptyBlockCloneBelongsToTheOwner) {
  // This network has no layers stored yet, which is enough here because cloning an empty block
  // reads no layer sizes. It is declared before the holder, so the clone is released first.
  TBasicNetwork other(3);
  TBlockHolder clone(net.priv_conns_index[2][0]->Clone(other));
  EXPECT_EQ(&other, clone->network);
  EXPECT_EQ(0, clone->fromLayer);
  EXPECT_EQ(2, clone->toLayer);
  EXPECT_STREQ("Empty", clone->GetConnectionsNType());
}

TEST_F(BlockTest, BaseWeightOperationsFollowTheVisitingOrderAndSelector) {
  // The frozen arc has index 1 and the removed one index 4. Five arcs exist and four are
  // trainable, at indices 0, 2, 3 and 5, which are the slots that the load with selector 0 fills.
  block->Freeze(1, 0);  // exists, frozen
  block->SetFlags(0, 2, 0);  // gone
  EXPECT_EQ(5, block->GetNumWeights(FMaskExists));
  EXPECT_EQ(4, block->GetNumWeights(0));
  // A selector other than FMaskExists picks the trainable arcs, so FMaskAll and 0 give the same
  // count.
  EXPECT_EQ(4, block->GetNumWeights(FMaskAll));
  double out[6] = {};
  EXPECT_EQ(5, block->GetWeights(out, FMaskExists));
  const double expectAll[5] = {0.5, 1.5, 2.5, 3.5, 5.5};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(expectAll[k], out[k]);
  const double in[4] = {-1.0, -2.0, -3.0, -4.0};
  EXPECT_EQ(4, block->SetWeights(in, 0));
  const std::vector<double> expectW = {-1.0, 1.5, -2.0, -3.0, 4.5, -4.0};
  EXPECT_EQ(expectW, block->w);
}

TEST_F(BlockTest, BaseRandomizeDrawsForTrainableArcsInOrder) {
  block->Freeze(0, 1);
  // The copy starts from the same state, so it predicts the draws that the block is about to make.
  TRandom copy(ProcessRandom().State());
  block->Randomize(-1.0, 1.0);
  for (std::size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    // Index 2 is the frozen arc 0>1. The copy is not advanced for it, so the final comparison of
    // states proves that exactly five numbers were drawn.
    if (k == 2)
      EXPECT_EQ(2.5, block->w[k]);
    else
      EXPECT_EQ(UniformFromDraw(copy.Next(), -1.0, 1.0), block->w[k]);
  }
  EXPECT_EQ(copy.State(), ProcessRandom().State());
}

TEST_F(BlockTest, BaseAddNetInputAddsOnTopAndTwiceDoubles) {
  net.layers[1]->values[0] = 2.0;
  net.layers[1]->values[1] = -1.0;
  block->SetFlags(1, 2, FMaskTrainable);  // not existing: no contribution
  // The sums are 1 - 1.5 = -0.5 on top of the initial 1, then 5 - 3.5 = 1.5, and 9 from the single
  // arc left into destination 2. The second call adds to these and brings the last one to 18.
  double netInput[3] = {1.0, 0.0, 0.0};
  block->AddNetInput(netInput);
  EXPECT_EQ(1.0 + (0.5 * 2.0 + 1.5 * -1.0), netInput[0]);
  EXPECT_EQ(2.5 * 2.0 + 3.5 * -1.0, netInput[1]);
  EXPECT_EQ(4.5 * 2.0, netInput[2]);
  block->AddNetInput(netInput);
  EXPECT_EQ(2.0 * (4.5 * 2.0), netInput[2]);
}

TEST_F(BlockTest, FlagsArrayMatchesWeightOrderAndRoundTrips) {
  block->Freeze(0, 0);
  block->SetFlags(1, 1, 0);
  // Index 3 is gone, so the five entries stand for indices 0, 1, 2, 4 and 5. Changing entries 1
  // and 4 therefore alters m at indices 1 and 5.
  char* flags = block->GetFlagsArray();
  const char expected[5] = {FMaskExists, FMaskAll, FMaskAll, FMaskAll, FMaskAll};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(expected[k], flags[k]);
  flags[1] = FMaskExists;
  flags[4] = 0;
  block->SetFlagsArray(flags);
  delete[] flags;
  const std::vector<char> m = {FMaskExists, FMaskExists, FMaskAll, 0, FMaskAll, 0};
  EXPECT_EQ(m, block->m);
}

TEST_F(BlockTest, FreezeAllFreezesEveryExistingArc) {
  // The removed arc must stay at 0: freezing must not bring it back into existence.
  block->SetFlags(1, 0, 0);
  block->FreezeAll();
  const std::vector<char> m = {FMaskExists, 0, FMaskExists, FMaskExists, FMaskExists, FMaskExists};
  EXPECT_EQ(m, block->m);
  EXPECT_EQ(0, block->GetNumWeights(0));
}

using BlockDeathTest = BlockTest;

TEST_F(BlockDeathTest, UnsupportedOperationsAndBadFlags) {
  TBasicConnections* empty = net.priv_conns_index[2][0];
  EXPECT_EXIT(empty->GetWeightPtr(0, 0), testing::ExitedWithCode(3),
              "Assertion failed: false, file BasicConnections\\.cpp, line ");
  EXPECT_EXIT(empty->SetFlags(0, 0, 0), testing::ExitedWithCode(3),
              "Assertion failed: \\(val==FMaskAll\\) \\|\\| \\(val==FMaskExists\\), file "
              "BasicConnections\\.cpp, line ");
  // The trainable bit without the exists bit is refused just as 0 is.
  EXPECT_EXIT(empty->SetFlags(0, 0, FMaskTrainable), testing::ExitedWithCode(3),
              "Assertion failed: \\(val==FMaskAll\\)");
  EXPECT_EXIT(empty->Prune(0, 0), testing::ExitedWithCode(3), "Assertion failed: false, file ");
  EXPECT_EXIT(empty->UnPrune(0, 0), testing::ExitedWithCode(3), "Assertion failed: false, file ");
  EXPECT_EXIT(empty->UnFreeze(0, 0), testing::ExitedWithCode(3), "Assertion failed: false, file ");
  EXPECT_EXIT(empty->Freeze(0, 0), testing::ExitedWithCode(3), "Assertion failed: false, file ");
  // The fixture's block does not override the insertions, so the base class assertion is the one
  // that fires.
  EXPECT_EXIT(block->InsertFromNode(0, 0.0, 1.0, true), testing::ExitedWithCode(3),
              "Assertion failed: false, file BasicConnections\\.cpp, line ");
  EXPECT_EXIT(block->InsertToNode(0, 0.0, 1.0, true), testing::ExitedWithCode(3),
              "Assertion failed: false, file BasicConnections\\.cpp, line ");
}

}  // namespace

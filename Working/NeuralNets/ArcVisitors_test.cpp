/*
 * Checks what arc visitors are bound to and which arcs they see when a block walks them. The tests
 * share the fixture's block from layer 1 to layer 2, with two sources and three destinations, and
 * add networks of sizes {2, 2, 3} where a visitor spans two or three networks. Binding is checked
 * both through a block's walk and through layer numbers, and blocks of different kinds must stop
 * the process.
 */
#include "ArcVisitors.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "BasicNetwork.h"
#include "Random.h"
#include "TestModel.h"

namespace {

TEST_F(BlockTest, RandomizeVisitorWithEqualBoundsDrawsNothing) {
  const std::uint32_t before = ProcessRandom().State();
  TIterateObjRandomize v(0.25, 0.25);
  block->ForEachArc(v, FMaskExists);
  EXPECT_EQ(before, ProcessRandom().State());
  for (double w : block->w) EXPECT_EQ(0.25, w);
}

TEST_F(BlockTest, VisitorsSeeTheirBindingAndNodes) {
  // Arc 0>1 is now frozen but still exists, so selector 0 skips it while FMaskExists visits it.
  block->SetFlags(0, 1, FMaskExists);
  TRecorder v;
  block->ForEachArcTo(v, 1, 0);
  EXPECT_EQ("1>1 ", v.seen);
  v.seen.clear();
  block->ForEachArcTo(v, 1, FMaskExists);
  EXPECT_EQ("0>1 1>1 ", v.seen);
  v.seen.clear();
  block->ForEachArcFrom(v, 1, FMaskExists);
  EXPECT_EQ("1>0 1>1 1>2 ", v.seen);
  EXPECT_EQ(1, v.fromLayer);
  EXPECT_EQ(2, v.toLayer);
  EXPECT_EQ(block, v.block);
  EXPECT_EQ(net.layers[1], v.fromLayerObj);
  EXPECT_EQ(net.layers[2]->values, v.toValues);

  TIterateObj byNumber;
  byNumber.Bind(&net, 1, 2);
  EXPECT_EQ(block, byNumber.block);
  EXPECT_EQ(net.layers[1]->values, byNumber.fromValues);

  TIterateObjPruneNode counter;
  // The frozen arc 0>1 counts as well, which makes three arcs out of source 0.
  block->ForEachArcFrom(counter, 0, FMaskExists);
  EXPECT_EQ(3, counter.count);
}

TEST_F(BlockTest, MultiNetworkVisitorsBindBothNetworks) {
  NetworkWithSizes second({2, 2, 3});
  Install<TTestBlock>(second.net, 1, 2);
  TIterateObj2 v(&net, &second.net, 1, 2, 1, 0);
  EXPECT_EQ(block, v.block);
  EXPECT_EQ(second.net.priv_conns_index[2][1], v.block2);
  EXPECT_EQ(second.net.layers[2]->values, v.toValues2);
  EXPECT_EQ(1, v.fromNode);
  EXPECT_EQ(0, v.toNode);
  TIterateObj3 v3(&net, &second.net, &net, 1, 2, 0, 2);
  EXPECT_EQ(block, v3.block3);
  EXPECT_EQ(2, v3.toNode);
}

using BlockDeathTest = BlockTest;

TEST_F(BlockDeathTest, BindingBlocksOfDifferentKinds) {
  NetworkWithSizes second({2, 2, 3});  // its pair (1, 2) is empty
  NetworkWithSizes third({2, 2, 3});
  Install<TTestBlock>(third.net, 1, 2);
  TIterateObj2 v2;
  EXPECT_EXIT(block->ForEachArc2(v2, second.net, 0), testing::ExitedWithCode(3),
              "Assertion failed: conn1 -> GetConnectionsNType\\(\\) == conn2 -> "
              "GetConnectionsNType\\(\\), file ArcVisitors\\.cpp, line ");
  TIterateObj3 v3;
  // The third network holds a block of the matching kind, so the comparison of the first two
  // blocks passes and the one with the empty block is reached.
  EXPECT_EXIT(block->ForEachArc3(v3, third.net, second.net, 0), testing::ExitedWithCode(3),
              "Assertion failed: conn1 -> GetConnectionsNType\\(\\) == conn3 -> "
              "GetConnectionsNType\\(\\), file ArcVisitors\\.cpp, line ");
}

}  // namespace

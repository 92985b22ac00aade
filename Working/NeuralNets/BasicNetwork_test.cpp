/*
 * Builds small networks and checks the frame itself: what Init sets up and refuses, what
 * destruction and a second Init let go of, and how neurons are numbered across layers. The
 * networks are made either directly, with layers stored by hand or left out, or through a helper
 * that takes the layer sizes. Releases are not asserted, so those cases prove something only in a
 * run that also detects leaks and bad frees.
 */
#include "BasicNetwork.h"

#include <gtest/gtest.h>

#include <memory>

#include "Exception.h"
#include "TestModel.h"

namespace {

// ---------------------------------------------------------------------------
// Network frame

TEST(NetworkFrameTest, InitBuildsEmptyMatrixAndRegistry) {
  TBasicNetwork net(3);
  EXPECT_EQ(3, net.numLayers);
  EXPECT_EQ(1, net.inLayer);
  EXPECT_EQ(2, net.outLayer);
  for (int to = 0; to < 3; ++to) {
    for (int from = 0; from < 3; ++from) {
      TBasicConnections* block = net.priv_conns_index[to][from];
      EXPECT_EQ(net.priv_conns[to * 3 + from], block);
      EXPECT_EQ(from, block->fromLayer);
      EXPECT_EQ(to, block->toLayer);
      EXPECT_EQ(&net, block->network);
      EXPECT_FALSE(block->IsConnected());
      EXPECT_STREQ("Empty", block->GetConnectionsNType());
    }
    EXPECT_EQ(nullptr, net.layers[to]);
  }
  // With 3 layers, the block from layer 0 to layer 2 lies at 2 * 3 + 0 = 6: the destination picks
  // the row, the source the column.
  EXPECT_EQ(net.priv_conns[6], net.priv_conns_index[2][0]);
  ASSERT_NE(nullptr, net.registry);
  EXPECT_EQ(10, net.registry->count);
  EXPECT_STREQ("Basic", net.GetNetworkType());
  // Destroying the network with its layer slots still empty releases the
  // blocks and registry (the sanitizer build checks for leaks).
}

TEST(NetworkFrameTest, InitRejectsFewerThanTwoLayers) {
  for (int n : {1, 0, -4}) {
    SCOPED_TRACE(n);
    try {
      TBasicNetwork net(n);
      ADD_FAILURE() << "no exception";
    } catch (const TException& e) {
      EXPECT_EQ("Invalid number of layers", e.message.value_or(""));
      EXPECT_EQ("TBasicNetwork::Init", e.location.value_or(""));
    }
  }
  TBasicNetwork net(2);
  EXPECT_THROW(net.Init(1), TException);
  EXPECT_EQ(2, net.numLayers);  // a refused Init leaves the network as it was
  EXPECT_EQ(1, net.outLayer);
}

TEST(NetworkFrameTest, HalfBuiltNetworkReleasesTheLayersItHas) {
  auto net = std::make_unique<TBasicNetwork>(3);
  net->layers[1] = new TSimpleLayer(net.get(), 1, 4);
  net.reset();  // layers 0 and 2 never stored: no crash, no leak
}

TEST(NetworkFrameTest, InitAgainReleasesTheFormerStructure) {
  TBasicNetwork net(3);
  for (int i = 0; i < 3; ++i) net.layers[i] = new TSimpleLayer(&net, i, 2);
  Install<TTestBlock>(net, 1, 2);
  net.Init(4);
  EXPECT_EQ(4, net.numLayers);
  EXPECT_EQ(3, net.outLayer);
  // Init left these slots null, so plain assignment loses nothing, and the network's destructor
  // releases the new layers.
  for (int i = 0; i < 4; ++i) net.layers[i] = new TSimpleLayer(&net, i, 1);
}

TEST(NetworkFrameTest, GlobalNeuronNumbering) {
  // Sizes 1, 4 and 3 give layer 0 the number 0, layer 1 the numbers 1 to 4 and layer 2 the numbers
  // 5 to 7, so number 7 is neuron 7 - 5 = 2 of layer 2.
  NetworkWithSizes built({1, 4, 3});
  TBasicNetwork& net = built.net;
  EXPECT_EQ(8, net.GetNumNeurons());
  EXPECT_EQ(net.layers[0]->GetNeuron(0), net.GetNeuron(0));
  EXPECT_EQ(net.layers[1]->GetNeuron(3), net.GetNeuron(4));
  EXPECT_EQ(net.layers[2]->GetNeuron(0), net.GetNeuron(5));
  EXPECT_EQ(net.layers[2]->GetNeuron(2), net.GetNeuron(7));
  EXPECT_EQ(2, net.GetNeuron(7)->layerNumber);
  EXPECT_EQ(2, net.GetNeuron(7)->index);
}

TEST(NetworkFrameDeathTest, NeuronIndexAndUnsupportedOperations) {
  NetworkWithSizes built({1, 4, 3});
  TBasicNetwork& net = built.net;
  // Each statement runs in a child process, so the exit leaves this network usable for the next
  // check. The pattern is a regular expression, hence the escaped parentheses and dots.
  EXPECT_EXIT(net.GetNeuron(8), testing::ExitedWithCode(3),
              "Assertion failed: index<GetNumNeurons\\(\\), file BasicNetwork\\.cpp, line ");
  EXPECT_EXIT(net.GetNeuron(-1), testing::ExitedWithCode(3),
              "Assertion failed: index>=0, file BasicNetwork\\.cpp, line ");
  EXPECT_EXIT(net.CreateArcsIterator(), testing::ExitedWithCode(3),
              "Assertion failed: false, file BasicNetwork\\.cpp, line ");
  EXPECT_EXIT(net.Unsupported2(), testing::ExitedWithCode(3),
              "Assertion failed: false, file BasicNetwork\\.cpp, line ");
}

}  // namespace

/*
 * Checks how a connected network is built and connected, and how its two arc iterators walk. The
 * fixture numbers the weights of two connected pairs and leaves a third pair empty between them.
 * Walks are turned into strings of source layer, node and weight, so that order, skipped layers
 * and the weights reached are compared together. Each iterator is started before it is stepped.
 */
#include "ConnectedNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Layers of 2, 1, 3 and 2 neurons; blocks 0->3 and 2->3 connected, 1->3 empty.
class ArcWalkTest : public testing::Test {
 protected:
  void SetUp() override {
    const int sizes[] = {2, 1, 3, 2};
    net = std::make_unique<TConnectedNetwork>(4, sizes);
    net->Connect(0, 3);
    net->Connect(2, 3);
    double w = 1.0;
    // Block 0->3 gets 1 to 4 and block 2->3 gets 5 to 10, with the destination changing fastest.
    // The arcs into neuron 1 therefore carry the even numbers: 2 and 4 from layer 0, then 6, 8 and
    // 10 from layer 2.
    for (int from : {0, 2})
      for (int f = 0; f < net->layers[from]->numNeurons; ++f)
        for (int t = 0; t < 2; ++t) *net->priv_conns_index[3][from]->GetWeightPtr(f, t) = w++;
  }

  // "layer:node=weight " for every arc, stepping with Next or Prev.
  static std::string Walk(TArcsIterator& it, bool forward) {
    std::string out;
    // Steps before it reads, so an arc the iterator already stands on is not reported.
    while (forward ? it.Next() : it.Prev()) {
      out += std::to_string(it.GetFromLayer()) + ":" + std::to_string(it.GetFromNode()) + "=" +
             std::to_string(static_cast<int>(*it.GetWeight())) + " ";
    }
    return out;
  }

  std::unique_ptr<TConnectedNetwork> net;
};

TEST_F(ArcWalkTest, AllArcsWalkSourceLayersInOrderSkippingEmptyPairs) {
  std::unique_ptr<TArcsIterator> it(net->CreateArcsIterator());
  auto& all = static_cast<TConnInAllArcsIterator&>(*it);
  all.Start(3, 1);
  EXPECT_FALSE(all.IsOnArc());
  EXPECT_EQ("0:0=2 0:1=4 2:0=6 2:1=8 2:2=10 ", Walk(all, true));
  EXPECT_FALSE(all.IsOnArc());
  // The walk has ended: it stays ended until the next Start.
  EXPECT_FALSE(all.Next());
  EXPECT_FALSE(all.Prev());

  all.Start(3, 0);
  // Prev returns early without a block and leaves the position alone, so the Next below still
  // begins at layer 0.
  EXPECT_FALSE(all.Prev());  // nothing before the first arc
  ASSERT_TRUE(all.Next());
  ASSERT_TRUE(all.Next());
  ASSERT_TRUE(all.Next());  // node 0 of layer 2
  EXPECT_EQ(2, all.GetFromLayer());
  EXPECT_EQ(3, all.GetToLayer());
  EXPECT_EQ(0, all.GetToNode());
  EXPECT_EQ(net->layers[3]->GetNeuron(0), all.GetToNeuron());
  EXPECT_EQ(net->layers[2]->GetNeuron(0), all.GetFromNeuron());
  EXPECT_EQ(net->priv_conns_index[3][2]->GetWeightPtr(0, 0), all.GetWeight());
  // The iterator stands on 2:0, which is left out. Prev passes the empty pair 1->3 and enters
  // layer 0 at node 1.
  EXPECT_EQ("0:1=3 0:0=1 ", Walk(all, false));  // from layer 2 back to layer 0's last node
}

TEST_F(ArcWalkTest, NeuronWithoutConnectedBlocksHasNoArcs) {
  TConnInAllArcsIterator all(net.get());
  all.Start(1, 0);
  // No pair into layer 1 is connected, so this one call tries all four layers and ends the walk.
  EXPECT_FALSE(all.Next());
  EXPECT_FALSE(all.IsOnArc());
}

TEST_F(ArcWalkTest, ConnectedBlockFromALayerWithoutNeuronsIsSkipped) {
  const int sizes[] = {0, 2, 1};
  TConnectedNetwork small(3, sizes);
  small.Connect(0, 2);
  small.Connect(1, 2);
  TConnInAllArcsIterator all(&small);
  all.Start(2, 0);
  ASSERT_TRUE(all.Next());
  // Pair 0->2 has a block but no source neurons, so HoldBlock refuses it and the first arc comes
  // from layer 1.
  EXPECT_EQ(1, all.GetFromLayer());
  EXPECT_EQ(0, all.GetFromNode());
}

TEST_F(ArcWalkTest, LayerArcsStayOnTheLastArcAtEitherEnd) {
  TConnInLayerArcsIterator one(net.get());
  one.Start(3, 1, 2);
  EXPECT_TRUE(one.IsOnArc());
  // Before the first Next the node is -1; Prev leaves it there, and the forward walk still starts
  // at node 0.
  EXPECT_FALSE(one.Prev());
  EXPECT_EQ("2:0=6 2:1=8 2:2=10 ", Walk(one, true));
  EXPECT_EQ(2, one.GetFromNode());  // still on the last arc
  EXPECT_EQ(10.0, *one.GetWeight());
  EXPECT_EQ(net->layers[2]->values, one.fromValues);
  // The failed Next left the iterator on 2:2, so the first step back gives 2:1.
  EXPECT_EQ("2:1=8 2:0=6 ", Walk(one, false));
  EXPECT_EQ(0, one.GetFromNode());
  EXPECT_FALSE(one.Prev());
  EXPECT_EQ(0, one.GetFromNode());
}

TEST_F(ArcWalkTest, LayerArcsOfAnEmptyPairAreNone) {
  TConnInLayerArcsIterator one(net.get());
  // The source layer comes last: this asks for arcs from layer 1 into neuron 0 of layer 3.
  one.Start(3, 0, 1);
  EXPECT_FALSE(one.IsOnArc());
  EXPECT_FALSE(one.Next());
  EXPECT_FALSE(one.Prev());
}

TEST(ConnectedNetworkTest, ConstructionAndConnect) {
  const int sizes[] = {1, 4, 2};
  TConnectedNetwork net(3, sizes);
  EXPECT_STREQ("Connected", net.GetNetworkType());
  EXPECT_STREQ("Simple", net.layers[0]->GetLayerType());
  // With three layers the input position is index 1, so only the middle layer is of the input
  // kind.
  EXPECT_STREQ("Input", net.layers[1]->GetLayerType());
  EXPECT_STREQ("Simple", net.layers[2]->GetLayerType());
  for (int t = 0; t < 3; ++t)
    for (int f = 0; f < 3; ++f) EXPECT_FALSE(net.priv_conns_index[t][f]->IsConnected());

  net.Connect(1, 2);
  TBasicConnections* block = net.priv_conns_index[2][1];
  EXPECT_STREQ("FullyConnected", block->GetConnectionsNType());
  // This is the only connected pair: 4 sources times 2 destinations.
  EXPECT_EQ(8, net.GetNumWeights(FMaskExists));
  double weights[8];
  net.GetWeights(weights, FMaskExists);
  for (double w : weights) EXPECT_EQ(0.0, w);
  *block->GetWeightPtr(3, 1) = 0.5;
  net.Connect(1, 2);  // already connected: same block, same weights
  EXPECT_EQ(block, net.priv_conns_index[2][1]);
  EXPECT_EQ(0.5, *block->GetWeightPtr(3, 1));
}

TEST(ConnectedNetworkTest, FromNeuronOfAGainLayerIsTheGainNeuron) {
  TConnectedNetwork net(3);
  net.layers[0] = new TGainLayer(&net, 0, 2, 2.5);
  net.layers[1] = new TSimpleInputLayer(&net, 1, 1);
  net.layers[2] = new TSimpleLayer(&net, 2, 1);
  // This constructor stores no layers, so all three are put in place before Connect builds a block
  // from their sizes.
  net.Connect(0, 2);
  TConnInAllArcsIterator all(&net);
  all.Start(2, 0);
  ASSERT_TRUE(all.Next());
  ASSERT_TRUE(all.Next());
  // The second step reaches node 1 of layer 0. The cast succeeds only if the iterator hands out
  // the layer's own gain neuron, with its gain of 2.5.
  auto* gain = dynamic_cast<TGainNeuron*>(all.GetFromNeuron());
  ASSERT_NE(nullptr, gain);
  EXPECT_EQ(net.layers[0]->GetNeuron(1), gain);
  EXPECT_EQ(2.5, gain->gain);
}

}  // namespace

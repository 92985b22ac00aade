#ifndef TESSEL_NEURALNETS_CONNECTEDNETWORK_H
#define TESSEL_NEURALNETS_CONNECTEDNETWORK_H

#include "BasicNetwork.h"

// A network whose connected layer pairs carry fully connected weight blocks.
// It adds no data of its own; the Kohonen map derives from it.
class TConnectedNetwork : public TBasicNetwork {
 public:
  // Sets up nothing; a derived class runs Init itself.
  TConnectedNetwork();
  // Init(numLayers) only; the caller stores the layers.
  explicit TConnectedNetwork(int numLayers);
  // Init(numLayers), then a TSimpleInputLayer of sizes[inLayer] neurons at
  // the input position and a TSimpleLayer of sizes[i] neurons everywhere
  // else. No pair is connected.
  TConnectedNetwork(int numLayers, const int* sizes);

  // An empty pair gets a TConnectedConnections of zero weights; a pair that
  // already has a weight block keeps it, kind and weights.
  void Connect(int fromLayer, int toLayer) override;
  const char* GetNetworkType() const override;  // "Connected"
  // A new TConnInAllArcsIterator, owned by the caller, to be started first.
  TArcsIterator* CreateArcsIterator() override;
};

// The arcs into one destination neuron from every connected source layer:
// source layers in ascending number (the destination layer itself included),
// source neurons ascending within a layer, whatever a block's masks say.
// Next past the end returns false and leaves the iterator on no arc until
// the next Start; Prev then also returns false.
class TConnInAllArcsIterator : public TInAllArcsIterator {
 public:
  explicit TConnInAllArcsIterator(TConnectedNetwork* net);

  using TInAllArcsIterator::Start;
  void Start(int toLayerNumber, int toNodeNumber) override;
  bool Next() override;
  bool Prev() override;
  bool IsOnArc() const override { return currentBlock != nullptr; }

  int GetFromLayer() const override { return currentFromLayer; }
  int GetToLayer() const override { return destLayer; }
  int GetFromNode() const override { return currentFromNode; }
  int GetToNode() const override { return destNode; }
  TBasicNeuron* GetToNeuron() const override { return destNeuron; }
  TBasicNeuron* GetFromNeuron() const override { return currentFromNeuron; }
  double* GetWeight() const override { return currentWeight; }

 private:
  // Holds the block from `layer` into the destination if it is connected and
  // its source layer has neurons.
  bool HoldBlock(int layer);
  void LoadArc();

  int currentFromLayer = -1;
  int currentFromNode = -1;
  int destLayer = -1;
  int destNode = -1;
  TBasicNeuron* currentFromNeuron = nullptr;
  TBasicNeuron* destNeuron = nullptr;
  double* currentWeight = nullptr;
  int lastFromNode = -1;
  TBasicConnections* currentBlock = nullptr;
};

// The arcs into one destination neuron from one given source layer. Started
// on a pair without a weight block it reports no arcs: it holds no block,
// IsOnArc is false and Next and Prev return false.
class TConnInLayerArcsIterator : public TInLayerArcsIterator {
 public:
  explicit TConnInLayerArcsIterator(TConnectedNetwork* net);

  using TInLayerArcsIterator::Start;
  void Start(int toLayerNumber, int toNodeNumber, int fromLayerNumber) override;
  // At either end these return false and stay on the last arc visited.
  bool Next() override;
  bool Prev() override;
  bool IsOnArc() const override { return block != nullptr; }

  int GetFromLayer() const override { return fromLayer; }
  int GetToLayer() const override { return toLayer; }
  int GetFromNode() const override { return fromNode; }
  int GetToNode() const override { return toNode; }
  TBasicNeuron* GetToNeuron() const override { return toNeuron; }
  TBasicNeuron* GetFromNeuron() const override { return fromNeuron; }
  double* GetWeight() const override { return weight; }

 private:
  void LoadArc();

  int lastFromNode = -1;
  TBasicConnections* block = nullptr;
};

#endif

/*
 * Builds networks whose connected layer pairs hold fully connected weight blocks, and walks the
 * arcs into one destination neuron from every source layer or from a single one. Both iterators
 * are placed before the first arc by Start; Next and Prev then move the position and refresh the
 * neuron and weight pointers through LoadArc. Those pointers and the cached last source index
 * reflect the network as it was when read, so changing its layers or blocks calls for a new Start.
 */
#include "ConnectedNetwork.h"

#include "ConnectedConnections.h"

TConnectedNetwork::TConnectedNetwork() = default;

TConnectedNetwork::TConnectedNetwork(int layerCount) { Init(layerCount); }

TConnectedNetwork::TConnectedNetwork(int layerCount, const int* sizes) {
  // Init has to come first, since the loop reads inLayer and fills layers.
  Init(layerCount);
  for (int i = 0; i < layerCount; ++i) {
    if (i == inLayer) {
      layers[i] = new TSimpleInputLayer(this, i, sizes[i]);
    } else {
      layers[i] = new TSimpleLayer(this, i, sizes[i]);
    }
  }
}

void TConnectedNetwork::Connect(int fromLayer, int toLayer) {
  TBasicConnections*& slot = priv_conns_index[toLayer][fromLayer];
  if (slot->IsConnected()) return;
  // The new block is complete before the old one is destroyed. If building it throws, the slot
  // still holds its former block.
  TBlockHolder block(new TConnectedConnections(this, fromLayer, toLayer));
  slot->Destroy();
  slot = block.release();
}

const char* TConnectedNetwork::GetNetworkType() const { return "Connected"; }

TArcsIterator* TConnectedNetwork::CreateArcsIterator() { return new TConnInAllArcsIterator(this); }

// ---------------------------------------------------------------------------

TConnInAllArcsIterator::TConnInAllArcsIterator(TConnectedNetwork* net) : TInAllArcsIterator(net) {}

void TConnInAllArcsIterator::Start(int toLayerNumber, int toNodeNumber) {
  destLayer = toLayerNumber;
  destNode = toNodeNumber;
  destNeuron = network->layers[toLayerNumber]->GetNeuron(toNodeNumber);
  // Next raises the layer number before looking at it, so -1 makes layer 0 the first one tried.
  currentFromLayer = -1;
  currentFromNode = -1;
  lastFromNode = -1;
  currentBlock = nullptr;
}

// On refusal currentBlock is left alone. Callers clear it beforehand, and their loops run on until
// it is set.
bool TConnInAllArcsIterator::HoldBlock(int layer) {
  TBasicConnections* candidate = network->priv_conns_index[destLayer][layer];
  const int sources = network->layers[layer]->numNeurons;
  if (!candidate->IsConnected() || sources < 1) return false;
  currentBlock = candidate;
  lastFromNode = sources - 1;
  return true;
}

void TConnInAllArcsIterator::LoadArc() {
  currentFromNeuron = network->layers[currentFromLayer]->GetNeuron(currentFromNode);
  currentWeight = currentBlock->GetWeightPtr(currentFromNode, destNode);
}

bool TConnInAllArcsIterator::Next() {
  // A walk that has ended stays ended: its layer number is past the last one.
  if (currentBlock != nullptr && currentFromNode < lastFromNode) {
    ++currentFromNode;
    LoadArc();
    return true;
  }
  currentFromNode = -1;
  currentBlock = nullptr;
  // Refused layers are passed over. With 4 layers, 3 is the last one tried.
  while (currentBlock == nullptr && currentFromLayer < network->numLayers - 1) {
    ++currentFromLayer;
    if (HoldBlock(currentFromLayer)) {
      currentFromNode = 0;
      LoadArc();
    }
  }
  if (currentBlock == nullptr) currentFromLayer = network->numLayers;
  return currentBlock != nullptr;
}

bool TConnInAllArcsIterator::Prev() {
  if (currentBlock != nullptr && currentFromNode > 0) {
    --currentFromNode;
    LoadArc();
    return true;
  }
  // Before the first arc, or after the end: nothing lies behind.
  if (currentBlock == nullptr) return false;
  currentFromNode = -1;
  currentBlock = nullptr;
  while (currentBlock == nullptr && currentFromLayer >= 1) {
    --currentFromLayer;
    if (HoldBlock(currentFromLayer)) {
      // Going backwards, a layer is entered at its last source neuron, which HoldBlock has just
      // stored.
      currentFromNode = lastFromNode;
      LoadArc();
    }
  }
  return currentBlock != nullptr;
}

// ---------------------------------------------------------------------------

TConnInLayerArcsIterator::TConnInLayerArcsIterator(TConnectedNetwork* net)
    : TInLayerArcsIterator(net) {}

void TConnInLayerArcsIterator::Start(int toLayerNumber, int toNodeNumber, int fromLayerNumber) {
  toLayer = toLayerNumber;
  toNode = toNodeNumber;
  toNeuron = network->layers[toLayerNumber]->GetNeuron(toNodeNumber);
  fromLayer = fromLayerNumber;
  fromValues = network->layers[fromLayerNumber]->values;
  fromNode = -1;
  fromNeuron = nullptr;
  weight = nullptr;
  // An empty block has no weight to point at, so such a pair has no arcs.
  TBasicConnections* candidate = network->priv_conns_index[toLayerNumber][fromLayerNumber];
  block = candidate->IsConnected() ? candidate : nullptr;
  // With -1 here, the first test in Next is -1 >= -1, so it returns false at once.
  lastFromNode = block != nullptr ? network->layers[fromLayerNumber]->numNeurons - 1 : -1;
}

void TConnInLayerArcsIterator::LoadArc() {
  fromNeuron = network->layers[fromLayer]->GetNeuron(fromNode);
  weight = block->GetWeightPtr(fromNode, toNode);
}

bool TConnInLayerArcsIterator::Next() {
  // Returning before anything changes keeps the last arc current: with 3 sources the walk rests on
  // node 2, and Prev goes to 1.
  if (fromNode >= lastFromNode) return false;
  ++fromNode;
  LoadArc();
  return true;
}

bool TConnInLayerArcsIterator::Prev() {
  // Covers both a walk not yet begun (-1) and one on the first arc (0).
  if (fromNode <= 0) return false;
  --fromNode;
  LoadArc();
  return true;
}

/*
 * Holds a network as a table of layers and a square table with one connection block for every
 * ordered pair of layers, unconnected pairs included. Init creates the empty tables, after which
 * the layers have to be stored before anything that reads their sizes is called. Weight operations
 * and arc walks are passed on to the blocks in a fixed order. Structural edits change the layer
 * first and then inform or move the blocks, because a block finds its sizes through the network
 * and its own two layer numbers. The network owns its layers and blocks and ends them through
 * Destroy().
 */
#include "BasicNetwork.h"

#include <algorithm>
#include <new>

#include "Assertion.h"
#include "Exception.h"

namespace {

// The network's arrays are allocated and released through these helpers,
// whose parameters carry the member names that the checks print.
TBasicLayer** NewLayerTable(int n) {
  // The trailing parentheses set every slot to null, which is how Release and the layer edits
  // recognize a layer that has not been stored.
  TBasicLayer** layers = new (std::nothrow) TBasicLayer*[static_cast<std::size_t>(n)]();
  TS_ASSERT(layers != NULL);
  return layers;
}

// The slots start without a value, so the caller must fill all n * n of them before any is read or
// destroyed.
TBasicConnections** NewBlockTable(int n) {
  TBasicConnections** priv_conns =
      new (std::nothrow) TBasicConnections*[static_cast<std::size_t>(n) * static_cast<std::size_t>(n)];
  TS_ASSERT(priv_conns != NULL);
  return priv_conns;
}

// Row `to` points at slot to * n, so priv_conns_index[to][from] and priv_conns[to * n + from] are
// the same slot. With three layers, [2][1] is slot 7. A block replaced through the index is
// thereby replaced in the flat table too.
TBasicConnections*** NewRowIndex(TBasicConnections** priv_conns, int n) {
  TBasicConnections*** priv_conns_index =
      new (std::nothrow) TBasicConnections**[static_cast<std::size_t>(n)];
  TS_ASSERT(priv_conns_index != NULL);
  for (int to = 0; to < n; ++to) priv_conns_index[to] = &priv_conns[to * n];
  return priv_conns_index;
}

void DestroyBlocks(TBasicConnections** priv_conns, int count) {
  for (int i = 0; i < count; ++i) {
    TS_ASSERT(priv_conns[i] != NULL);
    priv_conns[i]->Destroy();
  }
}

void DestroyLayers(TBasicLayer** layers, int count) {
  for (int i = 0; i < count; ++i) {
    TS_ASSERT(layers[i] != NULL);
    layers[i]->Destroy();
  }
}

// A layer and its neurons take a new number.
void Renumber(TBasicLayer* layer, int number) {
  layer->layerNumber = number;
  for (int i = 0; i < layer->numNeurons; ++i) layer->GetNeuron(i)->layerNumber = number;
}

}  // namespace

TBasicNetwork::TBasicNetwork() = default;

TBasicNetwork::TBasicNetwork(int n) { Init(n); }

TBasicNetwork::TBasicNetwork(const TBasicNetwork& x)
    : numLayers(x.numLayers), inLayer(x.inLayer), outLayer(x.outLayer) {
  // The layers are cloned before the blocks because a block's clone needs an owner whose layers
  // already have the right sizes.
  layers = NewLayerTable(numLayers);
  for (int i = 0; i < numLayers; ++i) {
    TS_ASSERT(x.layers[i] != NULL);
    layers[i] = x.layers[i]->Clone(*this);
  }
  priv_conns = NewBlockTable(numLayers);
  for (int i = 0; i < numLayers * numLayers; ++i) {
    TS_ASSERT(x.priv_conns[i] != NULL);
    priv_conns[i] = x.priv_conns[i]->Clone(*this);
  }
  priv_conns_index = NewRowIndex(priv_conns, numLayers);
  // The copy gets a registry with the defaults; the contents of the source's registry are not
  // carried over.
  registry = std::make_unique<TFnRegistry>();
  registry->RegisterDefaults();
}

TBasicNetwork& TBasicNetwork::operator=(const TBasicNetwork& x) {
  if (&x == this) return *this;
  // The old layer count is kept because numLayers changes before the old blocks are destroyed.
  // Assigning a network of three layers to one of five destroys 25 blocks and creates 9.
  const int former = numLayers;
  TBasicLayer** formerLayers = layers;
  numLayers = x.numLayers;
  inLayer = x.inLayer;
  outLayer = x.outLayer;
  layers = NewLayerTable(numLayers);
  for (int i = 0; i < numLayers; ++i) {
    TS_ASSERT(x.layers[i] != NULL);
    layers[i] = x.layers[i]->Clone(*this);
  }
  if (priv_conns != nullptr) DestroyBlocks(priv_conns, former * former);
  delete[] priv_conns;
  priv_conns = NewBlockTable(numLayers);
  for (int i = 0; i < numLayers * numLayers; ++i) {
    TS_ASSERT(x.priv_conns[i] != NULL);
    priv_conns[i] = x.priv_conns[i]->Clone(*this);
  }
  delete[] priv_conns_index;
  priv_conns_index = NewRowIndex(priv_conns, numLayers);
  if (formerLayers != nullptr) DestroyLayers(formerLayers, former);
  delete[] formerLayers;
  registry = std::make_unique<TFnRegistry>();
  registry->RegisterDefaults();
  return *this;
}

TBasicNetwork::~TBasicNetwork() { Release(); }

// The tables are sized by numLayers, so this has to run before that count changes. The pointers
// are cleared, which makes a repeated call harmless, as when Init is followed by the destructor.
void TBasicNetwork::Release() {
  if (priv_conns != nullptr) DestroyBlocks(priv_conns, numLayers * numLayers);
  delete[] priv_conns;
  priv_conns = nullptr;
  delete[] priv_conns_index;
  priv_conns_index = nullptr;
  if (layers != nullptr) {
    // A network given up before every layer was stored still releases the
    // layers it has.
    for (int i = 0; i < numLayers; ++i)
      if (layers[i] != nullptr) layers[i]->Destroy();
  }
  delete[] layers;
  layers = nullptr;
  registry.reset();
}

// The count is checked before Release, so a rejected call leaves the present network as it was.
// The input layer is number 1 and the output layer the last one: n = 3 gives 1 and 2, while n = 2
// makes layer 1 both.
void TBasicNetwork::Init(int n) {
  if (n < 2)
    throw TException("Invalid number of layers", "Bad Parameter", "TBasicNetwork::Init");
  Release();
  const int n_layers = n;
  numLayers = n_layers;
  inLayer = 1;
  outLayer = n_layers - 1;
  priv_conns = NewBlockTable(n_layers);
  priv_conns_index = NewRowIndex(priv_conns, n_layers);
  layers = NewLayerTable(n_layers);
  for (int to = 0; to < n_layers; ++to) {
    for (int from = 0; from < n_layers; ++from) {
      priv_conns[to*n_layers+from] = new (std::nothrow) TEmptyConnections(this, from, to);
      TS_ASSERT(priv_conns[to*n_layers+from] != NULL);
    }
  }
  registry = std::make_unique<TFnRegistry>();
  registry->RegisterDefaults();
}

int TBasicNetwork::GetNumWeights(int selector) {
  int total = 0;
  for (int from = 0; from < numLayers; ++from)
    for (int to = 0; to < numLayers; ++to) total += priv_conns_index[to][from]->GetNumWeights(selector);
  return total;
}

// Blocks are visited by source layer and then by destination layer, and each writes where the
// previous one stopped. SetWeights and GetNumWeights use the same order, so an array filled here
// can be loaded back with the same selector as long as no flags have changed. The array needs room
// for GetNumWeights(selector) values.
int TBasicNetwork::GetWeights(double* out, int selector) {
  int total = 0;
  for (int from = 0; from < numLayers; ++from)
    for (int to = 0; to < numLayers; ++to)
      total += priv_conns_index[to][from]->GetWeights(out + total, selector);
  return total;
}

int TBasicNetwork::SetWeights(const double* in, int selector) {
  int total = 0;
  for (int from = 0; from < numLayers; ++from)
    for (int to = 0; to < numLayers; ++to)
      total += priv_conns_index[to][from]->SetWeights(in + total, selector);
  return total;
}

void TBasicNetwork::Randomize(double lo, double hi) {
  // The visiting order decides which draw goes to which weight, so changing it would give other
  // weights from the same generator state.
  for (int from = 0; from < numLayers; ++from)
    for (int to = 0; to < numLayers; ++to) priv_conns_index[to][from]->Randomize(lo, hi);
}

// Layers are activated in ascending order and all receive the same input pointer. The output array
// must hold as many values as the output layer has neurons.
void TBasicNetwork::Propagate(const double* input, double* output) {
  for (int i = 0; i < numLayers; ++i) layers[i]->Activate(input);
  const TBasicLayer* out = layers[outLayer];
  std::copy(out->values, out->values + out->numNeurons, output);
}

// The pair gets an empty block rather than a null pointer, since the loops over the tables call
// every slot without checking. Pointers to the former block are dead afterwards.
void TBasicNetwork::Disconnect(int fromLayer, int toLayer) {
  priv_conns_index[toLayer][fromLayer]->Destroy();
  priv_conns_index[toLayer][fromLayer] = new (std::nothrow) TEmptyConnections(this, fromLayer, toLayer);
  TS_ASSERT(priv_conns_index[toLayer][fromLayer] != NULL);
}

void TBasicNetwork::InsertNode(int LayerNum, int node, double lo, double hi, bool attached) {
  TS_ASSERT(LayerNum>=0);
  TS_ASSERT(LayerNum<numLayers);
  TS_ASSERT(LayerNum!=inLayer);
  TS_ASSERT(LayerNum!=outLayer);
  TS_ASSERT(node>=0);
  TS_ASSERT(node<=GetNumNeurons());
  // The network-wide bound lets positions past the layer's end through.
  TS_ASSERT(node<=layers[LayerNum]->numNeurons);
  // The neuron goes in while numNeurons still holds the old count, and the count is raised before
  // the blocks hear of it, since they read the new size through the network. In a layer of two
  // neurons, positions 0 to 2 are accepted and 2 appends.
  layers[LayerNum]->InsertNeuron(node);
  layers[LayerNum]->numNeurons += 1;
  for (int i = 0; i < numLayers; ++i) {
    // When i equals LayerNum both calls reach the same block, the one from the layer to itself,
    // with its source side first.
    priv_conns_index[i][LayerNum]->InsertFromNode(node, lo, hi, attached);
    priv_conns_index[LayerNum][i]->InsertToNode(node, lo, hi, attached);
  }
}

void TBasicNetwork::RemoveNode(int LayerNum, int node) {
  TS_ASSERT(LayerNum>=0);
  TS_ASSERT(LayerNum<numLayers);
  TS_ASSERT(LayerNum!=inLayer);
  TS_ASSERT(LayerNum!=outLayer);
  TS_ASSERT(node>=0);
  TS_ASSERT(node<GetNumNeurons());
  TS_ASSERT(node<layers[LayerNum]->numNeurons);
  // As with insertion, the neuron is removed under the old count and the blocks are told once the
  // count is already lower.
  layers[LayerNum]->RemoveNeuron(node);
  layers[LayerNum]->numNeurons -= 1;
  for (int i = 0; i < numLayers; ++i) {
    priv_conns_index[i][LayerNum]->RemoveFromNode(node);
    priv_conns_index[LayerNum][i]->RemoveToNode(node);
  }
}

int TBasicNetwork::PruneNodes() {
  int removed = 0;
  // Going from higher layers to lower ones lets removals cascade in one pass: a neuron in layer 0
  // whose only arc led to a neuron just removed from layer 2 has none left when its turn comes.
  for (int L = outLayer - 1; L >= 0; --L) {
    if (L == inLayer) continue;  // the walk starts below the output layer
    // Counting down means that a removal shifts only neurons that were already examined.
    for (int node = layers[L]->numNeurons - 1; node >= 0; --node) {
      TIterateObjPruneNode v;
      // One visitor sums over all blocks leaving the layer. Frozen arcs exist and so keep their
      // neuron.
      ForEachOutArc(v, L, node, FMaskExists);
      if (v.count == 0) {
        RemoveNode(L, node);
        ++removed;
      }
    }
  }
  return removed;
}

// The network takes ownership of the layer, and its blocks are moved to the new tables, not
// copied. Inserting at 1 into three layers sends old layers 0, 1, 2 to 0, 2, 3, and the input and
// output numbers go from 1 and 2 to 2 and 3. The 16 slots then hold 9 moved blocks and 7 new empty
// ones.
void TBasicNetwork::InsertLayer(int LayerNum, TBasicLayer* layer) {
  TS_ASSERT(LayerNum>=0);
  TS_ASSERT(LayerNum<=numLayers);
  const int former = numLayers;
  TBasicConnections*** formerIndex = priv_conns_index;
  TBasicConnections** formerConns = priv_conns;
  TBasicLayer** formerLayers = layers;
  numLayers += 1;
  priv_conns = NewBlockTable(numLayers);
  priv_conns_index = NewRowIndex(priv_conns, numLayers);
  layers = NewLayerTable(numLayers);
  for (int i = 0; i < numLayers; ++i) {
    priv_conns_index[i][LayerNum] = new TEmptyConnections(this, LayerNum, i);
    // The slot from the layer to itself belongs to both its row and its column and was filled by
    // the line before; a second block there would leak the first.
    if (i != LayerNum) priv_conns_index[LayerNum][i] = new TEmptyConnections(this, i, LayerNum);
  }
  const auto moved = [LayerNum](int k) { return k + (k >= LayerNum ? 1 : 0); };
  for (int to = 0; to < former; ++to)
    for (int from = 0; from < former; ++from)
      priv_conns_index[moved(to)][moved(from)] = formerIndex[to][from];
  for (int to = 0; to < numLayers; ++to) {
    for (int from = 0; from < numLayers; ++from) {
      // A block looks up its layers by these numbers, so moved blocks must be given their new
      // position.
      priv_conns_index[to][from]->fromLayer = from;
      priv_conns_index[to][from]->toLayer = to;
    }
  }
  for (int i = 0; i < former; ++i) layers[moved(i)] = formerLayers[i];
  layers[LayerNum] = layer;
  for (int i = 0; i < numLayers; ++i)
    if (layers[i] != nullptr) Renumber(layers[i], i);
  if (inLayer >= LayerNum) inLayer += 1;
  if (outLayer >= LayerNum) outLayer += 1;
  delete[] formerConns;
  delete[] formerIndex;
  delete[] formerLayers;
}

void TBasicNetwork::RemoveLayer(int LayerNum) {
  TS_ASSERT(LayerNum>=0);
  TS_ASSERT(LayerNum<numLayers);
  TS_ASSERT(LayerNum!=inLayer);
  TS_ASSERT(LayerNum!=outLayer);
  // The row and column of the layer go while the old tables are still in place. The check keeps
  // the layer's own block from being destroyed twice.
  for (int i = 0; i < numLayers; ++i) {
    priv_conns_index[i][LayerNum]->Destroy();
    if (i != LayerNum) priv_conns_index[LayerNum][i]->Destroy();
  }
  TBasicConnections*** formerIndex = priv_conns_index;
  TBasicConnections** formerConns = priv_conns;
  TBasicLayer** formerLayers = layers;
  numLayers -= 1;
  priv_conns = NewBlockTable(numLayers);
  priv_conns_index = NewRowIndex(priv_conns, numLayers);
  layers = NewLayerTable(numLayers);
  // Maps a new layer number to the old one. Removing layer 2 of four keeps old layers 0, 1 and 3
  // as 0, 1 and 2, and an output layer numbered 3 becomes 2.
  const auto kept = [LayerNum](int k) { return k + (k >= LayerNum ? 1 : 0); };
  for (int to = 0; to < numLayers; ++to) {
    for (int from = 0; from < numLayers; ++from) {
      TBasicConnections* block = formerIndex[kept(to)][kept(from)];
      block->fromLayer = from;
      block->toLayer = to;
      priv_conns_index[to][from] = block;
    }
  }
  formerLayers[LayerNum]->Destroy();
  for (int i = 0; i < numLayers; ++i) {
    layers[i] = formerLayers[kept(i)];
    if (layers[i] != nullptr) Renumber(layers[i], i);
  }
  if (inLayer >= LayerNum) inLayer -= 1;
  if (outLayer >= LayerNum) outLayer -= 1;
  delete[] formerConns;
  delete[] formerIndex;
  delete[] formerLayers;
}

// Walks the layer's row of the table, so arcs arrive by ascending source layer. The same visitor
// passes through every block and can accumulate across them.
void TBasicNetwork::ForEachInArc(TIterateObj& v, int LayerNum, int node, int selector) {
  for (int i = 0; i < numLayers; ++i) priv_conns_index[LayerNum][i]->ForEachArcTo(v, node, selector);
}

// Walks the layer's column instead, by ascending destination layer.
void TBasicNetwork::ForEachOutArc(TIterateObj& v, int LayerNum, int node, int selector) {
  for (int i = 0; i < numLayers; ++i) priv_conns_index[i][LayerNum]->ForEachArcFrom(v, node, selector);
}

const char* TBasicNetwork::GetNetworkType() const { return "Basic"; }

TArcsIterator* TBasicNetwork::CreateArcsIterator() {
  TS_ASSERT(false);
  return nullptr;
}

void TBasicNetwork::Unsupported1() { TS_ASSERT(false); }

void TBasicNetwork::Unsupported2() { TS_ASSERT(false); }

void TBasicNetwork::Unsupported3() { TS_ASSERT(false); }

// Reads every layer, so all of them must be stored first.
int TBasicNetwork::GetNumNeurons() const {
  int total = 0;
  for (int i = 0; i < numLayers; ++i) total += layers[i]->numNeurons;
  return total;
}

TBasicNeuron* TBasicNetwork::GetNeuron(int index) const {
  TS_ASSERT(index>=0);
  TS_ASSERT(index<GetNumNeurons());
  // The network-wide index is reduced by each layer's size until it falls inside one. With sizes
  // 2, 2 and 3, index 5 becomes 3 and then 1, which is neuron 1 of layer 2. The bound checked
  // above makes the loop stop within the table, and layers without neurons are passed over.
  int layer = 0;
  while (index >= layers[layer]->numNeurons) index -= layers[layer++]->numNeurons;
  return layers[layer]->GetNeuron(index);
}

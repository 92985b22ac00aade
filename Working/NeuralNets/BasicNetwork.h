#ifndef TESSEL_NEURALNETS_BASICNETWORK_H
#define TESSEL_NEURALNETS_BASICNETWORK_H

#include <memory>

#include "ActFunctions.h"
#include "ArcIterators.h"
#include "ArcVisitors.h"
#include "BasicConnections.h"
#include "Layers.h"

// The frame of the network model: the basic network. A network owns its
// layers, its blocks and its registry; layers and blocks are released only
// through their Destroy(). The headers above hold the neurons and layers,
// the blocks, the visitors and the arc-iterator bases, so that every user
// of the network sees the whole frame through this one header.

// Layers numbered 0 .. numLayers-1 and a square matrix of blocks, one for
// every ordered pair (including a layer with itself): the block from layer f
// to layer t is priv_conns_index[t][f], which is priv_conns[t*numLayers+f].
// Every position holds a block; unconnected pairs hold a TEmptyConnections.
//
// Building: construct with the number of layers (Init), set inLayer/outLayer
// if the defaults (1 and numLayers-1) do not fit, store a layer for this
// network with number i in layers[i] for every i, set functions, then connect
// pairs. A network given up halfway through building may still be destroyed.
class TBasicNetwork {
 public:
  int numLayers = 0;
  TBasicLayer** layers = nullptr;  // owned, numLayers entries
  int inLayer = 0;
  int outLayer = 0;
  TBasicConnections** priv_conns = nullptr;  // owned, numLayers * numLayers blocks
  TBasicConnections*** priv_conns_index = nullptr;  // owned row table over priv_conns
  std::unique_ptr<TFnRegistry> registry;

  // Sets up nothing; a derived constructor calls Init.
  TBasicNetwork();
  explicit TBasicNetwork(int n);
  // Deep copies: layers cloned first (a cloned block reads its layers'
  // sizes), then blocks; a fresh registry with the defaults only. Every layer
  // of x must be in place.
  TBasicNetwork(const TBasicNetwork& x);
  TBasicNetwork& operator=(const TBasicNetwork& x);
  virtual ~TBasicNetwork();

  // numLayers empty layer slots, an empty block for every pair, inLayer 1,
  // outLayer n-1 and a registry with the ten defaults. Whatever the network
  // held before is released first. Fewer than two layers throws TException
  // "Invalid number of layers" (category "Bad Parameter", location
  // "TBasicNetwork::Init") before anything is allocated: the defaults would
  // name no layer.
  void Init(int n);

  // The weight vector: the blocks in the order from = 0.. outer, to = 0..
  // inner, each contributing in its own order.
  virtual int GetNumWeights(int selector);
  virtual int GetWeights(double* out, int selector);
  virtual int SetWeights(const double* in, int selector);
  // Each block's Randomize in weight-vector order, which fixes the order of
  // the random draws.
  virtual void Randomize(double lo, double hi);
  // Gives an unconnected pair a TPrunedConnections with all weights 0.0; a
  // pair that already has a weight block keeps it. Defined in
  // PrunedConnections.cpp, beside that block.
  virtual void Connect(int fromLayer, int toLayer);
  // Whatever the pair held becomes a new TEmptyConnections.
  virtual void Disconnect(int fromLayer, int toLayer);
  // Activates every layer in ascending order with the same input pointer, then
  // copies the output layer's values to `output`.
  virtual void Propagate(const double* input, double* output);
  virtual const char* GetNetworkType() const;
  // Asserts "false" here; the connected network makes iterators.
  virtual TArcsIterator* CreateArcsIterator();
  // No network supports these; each asserts "false".
  virtual void Unsupported1();
  virtual void Unsupported2();
  virtual void Unsupported3();

  // Structure edits. The input and output layers cannot be edited. Node
  // positions are checked against the layer as well as against the whole
  // network: InsertNode needs 0 <= node <= the layer's numNeurons
  // ("node<=layers[LayerNum]->numNeurons"), RemoveNode 0 <= node < it
  // ("node<layers[LayerNum]->numNeurons"). New arcs are drawn in [lo, hi)
  // when `attached`; a fully connected block requires it.
  void InsertNode(int LayerNum, int node, double lo, double hi, bool attached);
  void RemoveNode(int LayerNum, int node);
  // Removes hidden neurons without existing outgoing arcs, from the layer
  // below the output layer downwards, so that a removal which leaves a lower
  // neuron without outgoing arcs removes that one too. Returns how many.
  int PruneNodes();
  // Takes over `layer` (made for this network) at position LayerNum,
  // unconnected; the layers from there on move up by one.
  void InsertLayer(int LayerNum, TBasicLayer* layer);
  void RemoveLayer(int LayerNum);

  // Every selected arc into, respectively out of, neuron `node` of layer
  // LayerNum, block by block in ascending layer order.
  void ForEachInArc(TIterateObj& v, int LayerNum, int node, int selector);
  void ForEachOutArc(TIterateObj& v, int LayerNum, int node, int selector);

  int GetNumNeurons() const;
  // Neurons numbered layer by layer from layer 0. Asserts "index>=0" and
  // "index<GetNumNeurons()".
  TBasicNeuron* GetNeuron(int index) const;

 protected:
  // Destroys every block and layer present and frees the arrays.
  void Release();
};

#endif

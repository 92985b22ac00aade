#ifndef TESSEL_NEURALNETS_BASICNETWORK_H
#define TESSEL_NEURALNETS_BASICNETWORK_H

#include <memory>

#include "ActFunctions.h"
#include "ArcVisitors.h"
#include "Layers.h"

// The frame of the network model: neurons, layers, the connection block
// interface with its empty block, the weight visitors, the arc-iterator bases
// and the basic network itself. A network owns its layers, its blocks and its
// registry; layers and blocks are released only through their Destroy().

class TBasicNetwork;
class TBasicLayer;
class TBasicConnections;

// Arc flag bits. A selector of FMaskExists selects every existing arc; any
// other selector selects the arcs whose flags hold FMaskAll.
constexpr int FMaskExists = 1;
constexpr int FMaskTrainable = 2;
constexpr int FMaskAll = 3;

// ---------------------------------------------------------------------------
// Connection blocks

// The block of arcs from layer `fromLayer` to layer `toLayer` of `network`.
// A block reads its layers' sizes through the network whenever it needs
// them, so a layer's numNeurons already counts a change when the block is
// told about it. Neuron indices are the caller's to keep in range; in every
// two-index operation the source neuron comes first.
class TBasicConnections {
 public:
  TBasicNetwork* network;  // not owned
  int fromLayer;
  int toLayer;

  TBasicConnections(TBasicNetwork* owner, int from, int to);
  TBasicConnections(const TBasicConnections&) = delete;
  TBasicConnections& operator=(const TBasicConnections&) = delete;

  virtual bool IsConnected() const;
  // Counts, copies out or loads the selected weights in ForEachArc order;
  // the two copies return how many weights they handled.
  virtual int GetNumWeights(int selector);
  virtual int GetWeights(double* out, int selector);
  virtual int SetWeights(const double* in, int selector);
  // A new weight for every trainable arc (DrawUniform, in visiting order).
  virtual void Randomize(double lo, double hi);
  virtual double* GetWeightPtr(int from, int to) = 0;
  // net[t] += the sum, in arc order, of weight x source value over the
  // existing arcs into t.
  virtual void AddNetInput(double* net);
  virtual bool IsValid(int from, int to) const = 0;
  virtual bool IsTrainable(int from, int to) const;
  // The four arc edits assert "false" on a block that does not support them.
  virtual void Prune(int from, int to);
  virtual void UnPrune(int from, int to);
  virtual void UnFreeze(int from, int to);
  virtual void Freeze(int from, int to);
  virtual void ForEachArcTo(TIterateObj& v, int to, int selector) = 0;
  virtual void ForEachArcFrom(TIterateObj& v, int from, int selector) = 0;
  virtual void ForEachArc(TIterateObj& v, int selector) = 0;
  virtual void ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int selector) = 0;
  virtual void ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third,
                           int selector) = 0;
  // "Empty", "FullyConnected" or "Pruneable". Each class answers with one
  // constant, so equal kinds give equal pointers.
  virtual const char* GetConnectionsNType() const = 0;
  // FMaskAll in a block that keeps no flags.
  virtual char GetFlags(int from, int to) const;
  // Asserts "(val==FMaskAll) || (val==FMaskExists)" in a block that keeps no
  // flags, and otherwise changes nothing.
  virtual void SetFlags(int from, int to, char val);
  // Releases the block and everything it owns.
  virtual void Destroy() = 0;
  // A deep copy with the same layer numbers that belongs to `owner`, whose two
  // layers must have this block's sizes. The caller owns it.
  virtual TBasicConnections* Clone(TBasicNetwork& owner) const = 0;
  virtual void RemoveFromNode(int node) = 0;
  virtual void RemoveToNode(int node) = 0;
  // Assert "false" in a block that cannot grow.
  virtual void InsertFromNode(int node, double lo, double hi, bool attached);
  virtual void InsertToNode(int node, double lo, double hi, bool attached);

  // The flags of every existing arc in ForEachArc order, in a new array of
  // GetNumWeights(FMaskExists) bytes that the caller releases with delete[].
  char* GetFlagsArray();
  // Hands data[k] to SetFlags of the k-th existing arc in ForEachArc order.
  void SetFlagsArray(const char* data);
  // Freezes every existing arc.
  void FreezeAll();

 protected:
  ~TBasicConnections() = default;  // release with Destroy(); delete does not compile

  int NumFrom() const;  // the source layer's current numNeurons
  int NumTo() const;    // the destination layer's current numNeurons
  // Whether `other` has this block's two layers with the same sizes, so that
  // its block for the pair can be walked in step with this one. The weight
  // blocks assert it before they walk several networks.
  bool MatchesShapeIn(const TBasicNetwork& other) const;
};

struct TDestroyBlock {
  void operator()(TBasicConnections* b) const { b->Destroy(); }
};
using TBlockHolder = std::unique_ptr<TBasicConnections, TDestroyBlock>;

// The block of a pair that is not connected: no arcs, no weights.
class TEmptyConnections final : public virtual TBasicConnections {
 public:
  TEmptyConnections(TBasicNetwork* owner, int from, int to);

  bool IsConnected() const override;
  int GetNumWeights(int selector) override;
  int GetWeights(double* out, int selector) override;
  int SetWeights(const double* in, int selector) override;
  void Randomize(double lo, double hi) override;
  // Asserts "false": there is no weight to point at.
  double* GetWeightPtr(int from, int to) override;
  void AddNetInput(double* net) override;
  bool IsValid(int from, int to) const override;
  void ForEachArcTo(TIterateObj& v, int to, int selector) override;
  void ForEachArcFrom(TIterateObj& v, int from, int selector) override;
  void ForEachArc(TIterateObj& v, int selector) override;
  void ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int selector) override;
  void ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third,
                   int selector) override;
  const char* GetConnectionsNType() const override;
  void Destroy() override;
  TBasicConnections* Clone(TBasicNetwork& owner) const override;
  void RemoveFromNode(int node) override;
  void RemoveToNode(int node) override;
  void InsertFromNode(int node, double lo, double hi, bool attached) override;
  void InsertToNode(int node, double lo, double hi, bool attached) override;

 private:
  ~TEmptyConnections() = default;
};

// ---------------------------------------------------------------------------
// Arc iterators: walk arcs one at a time under the caller's control. The
// caller owns an iterator and deletes it.

class TArcsIterator {
 public:
  int fromLayer = -1;
  int fromNode = -1;
  int toLayer = -1;
  int toNode = -1;
  TBasicNeuron* fromNeuron = nullptr;
  TBasicNeuron* toNeuron = nullptr;
  double* weight = nullptr;
  TBasicNetwork* network = nullptr;
  double* fromValues = nullptr;

  explicit TArcsIterator(TBasicNetwork* net = nullptr) : network(net) {}
  TArcsIterator(const TArcsIterator&) = default;
  TArcsIterator& operator=(const TArcsIterator&) = default;
  virtual ~TArcsIterator() = default;

  virtual int GetFromLayer() const = 0;
  virtual int GetToLayer() const = 0;
  virtual int GetFromNode() const = 0;
  virtual int GetToNode() const = 0;
  virtual TBasicNeuron* GetToNeuron() const = 0;
  virtual TBasicNeuron* GetFromNeuron() const = 0;
  virtual double* GetWeight() const = 0;
  // No iterator supports this; asserts "false".
  virtual void Unsupported1();
  virtual bool HasArc() const { return IsOnArc(); }
  // No iterator supports these; each asserts "false".
  virtual void Unsupported2();
  virtual void Unsupported3();
  virtual bool IsOnArc() const = 0;
  virtual bool Next() = 0;
  virtual bool Prev() = 0;
};

// The arcs into one neuron from every layer. A subclass that overrides
// Start(int, int) brings Start(const TBasicNeuron&) back with a
// using-declaration.
class TInAllArcsIterator : public TArcsIterator {
 public:
  explicit TInAllArcsIterator(TBasicNetwork* net) : TArcsIterator(net) {}
  virtual void Start(int toLayerNumber, int toNodeNumber) {
    static_cast<void>(toLayerNumber);
    static_cast<void>(toNodeNumber);
  }
  void Start(const TBasicNeuron& n) { Start(n.layerNumber, n.index); }
};

// The arcs into one neuron from one given layer.
class TInLayerArcsIterator : public TArcsIterator {
 public:
  explicit TInLayerArcsIterator(TBasicNetwork* net) : TArcsIterator(net) {}
  virtual void Start(int toLayerNumber, int toNodeNumber, int fromLayerNumber) {
    static_cast<void>(toLayerNumber);
    static_cast<void>(toNodeNumber);
    static_cast<void>(fromLayerNumber);
  }
  void Start(const TBasicNeuron& n) { Start(n.layerNumber, n.index, 0); }
};

// ---------------------------------------------------------------------------
// The network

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
  // pair that already has a weight block keeps it.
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

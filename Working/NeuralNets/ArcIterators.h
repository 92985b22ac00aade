#ifndef TESSEL_NEURALNETS_ARCITERATORS_H
#define TESSEL_NEURALNETS_ARCITERATORS_H

#include "Layers.h"

// Arc iterators: walk arcs one at a time under the caller's control. The
// caller owns an iterator and deletes it.

class TBasicNetwork;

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

#endif

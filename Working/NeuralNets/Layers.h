#ifndef TESSEL_NEURALNETS_LAYERS_H
#define TESSEL_NEURALNETS_LAYERS_H

#include <memory>

#include "ActFunctions.h"

// Neurons and the layers that hold them. A layer belongs to one network and
// is released only through its Destroy().

class TBasicNetwork;
class TBasicLayer;

// ---------------------------------------------------------------------------
// Neurons

// A unit of a layer. It owns nothing: its value lives in the layer's value
// vector, at `output`. The layer fills every field but the function.
class TBasicNeuron {
 public:
  int layerNumber = 0;
  int index = 0;  // position in the layer
  double* output = nullptr;
  TBasicLayer* layer = nullptr;  // owning layer
  ActFunction function = ActError;

  TBasicNeuron() = default;
  TBasicNeuron(const TBasicNeuron&) = default;
  TBasicNeuron& operator=(const TBasicNeuron&) = default;
  virtual ~TBasicNeuron() = default;

  // Calls the neuron's own function on x.
  virtual void Evaluate(double x);
  virtual int GetNumParameters() const;
  virtual void GetParameters(double* out) const;
  virtual void SetParameters(const double* in);
  // Asserts "false": a plain neuron has no parameters.
  virtual const char* GetParameterName(int i) const;
  // Called on a neuron right after a layer copied another neuron's fields
  // into it; a neuron class with state of its own copies it here.
  virtual void CopyFrom(const TBasicNeuron& source);

  // Also clears the owning layer's common function, which no longer holds.
  void SetActivationFunction(ActFunction f);
  ActFunction GetActivationFunction() const { return function; }
};

class TGainNeuron : public TBasicNeuron {
 public:
  double gain = 1.0;

  int GetNumParameters() const override;
  void GetParameters(double* out) const override;
  void SetParameters(const double* in) override;
  // "Gain" for i == 0; any other i asserts "i==0".
  const char* GetParameterName(int i) const override;
  void CopyFrom(const TBasicNeuron& source) override;
};

// ---------------------------------------------------------------------------
// Layers

// A numbered group of neurons with its value vector. Layers are created for
// one network and one layer number, stored by the builder in the network's
// `layers`, and released by the network with Destroy().
class TBasicLayer {
 public:
  TBasicNetwork* network;  // not owned
  ActFunction commonFunction = nullptr;
  int numNeurons;
  int layerNumber;
  double* values = nullptr;  // owned; at least numNeurons entries
  int numDimensions = 0;
  int* dimensions = nullptr;  // owned

  TBasicLayer(TBasicNetwork* owner, int number, int neurons);
  TBasicLayer(const TBasicLayer&) = delete;
  TBasicLayer& operator=(const TBasicLayer&) = delete;

  // Turns the net inputs in v into outputs, neuron by neuron in order, with
  // the common function when there is one.
  virtual void EvaluateAll(double* v);
  // No range check: 0 <= i < numNeurons.
  virtual TBasicNeuron* GetNeuron(int i) = 0;
  // The layer's step of a forward pass: start from zeros (the input vector at
  // the input position, with a warning on standard error), add the blocks from
  // every lower layer, apply the functions.
  virtual void Activate(const double* input);
  virtual const char* GetLayerType() const = 0;
  virtual void Destroy() = 0;
  // A deep copy for `owner`: functions, parameters and dimensions copied, the
  // value vector zeros. The caller owns it.
  virtual TBasicLayer* Clone(TBasicNetwork& owner) const = 0;
  // Driven by the network, which changes numNeurons right after the call and
  // keeps the blocks in step. The surviving neurons keep their values and are
  // renumbered; the value vector shrinks to the new size.
  virtual void RemoveNeuron(int index) = 0;
  // As RemoveNeuron. The new neuron gets the common function (else "error");
  // the value vector is new and all zeros. Asserts "false" in this base.
  virtual void InsertNeuron(int index);

  void SetActivationFunction(ActFunction f);
  // The function every neuron shares, stored as the common function once
  // found; "null" for a layer without neurons; nullptr when they differ.
  ActFunction GetActivationFunction();
  // Asserts "parameters != NULL" and "dimensions != NULL" unless numDimensions is 0.
  void GetDimensions(int* parameters) const;
  // Asserts "parameters != NULL" unless n is 0.
  void SetDimensions(int n, const int* parameters);

 protected:
  ~TBasicLayer();  // release with Destroy(); delete does not compile

  void ReplaceValues(int size);  // a new zeroed vector of `size` entries
  void CopyDimensionsFrom(const TBasicLayer& source);
};

struct TDestroyLayer {
  void operator()(TBasicLayer* layer) const { layer->Destroy(); }
};
using TLayerHolder = std::unique_ptr<TBasicLayer, TDestroyLayer>;

// Neurons of class TBasicNeuron. Type name "Simple".
class TSimpleLayer : public TBasicLayer {
 public:
  TBasicNeuron* nodes = nullptr;  // owned, numNeurons neurons

  TSimpleLayer(TBasicNetwork* owner, int number, int neurons);

  void EvaluateAll(double* v) override;
  TBasicNeuron* GetNeuron(int i) override { return &nodes[i]; }
  const char* GetLayerType() const override;
  void Destroy() override;
  TBasicLayer* Clone(TBasicNetwork& owner) const override;
  void RemoveNeuron(int index) override;
  void InsertNeuron(int index) override;
  virtual int IsSimple() const { return 1; }

 protected:
  // Virtual so that Destroy() of this class also ends a TSimpleInputLayer
  // correctly; the base keeps none.
  virtual ~TSimpleLayer();

  void CopyStateTo(TSimpleLayer& clone) const;
};

// Neurons of class TGainNeuron. Type name "Gain".
class TGainLayer final : public TBasicLayer {
 public:
  TGainNeuron* nodes = nullptr;  // owned, numNeurons neurons

  TGainLayer(TBasicNetwork* owner, int number, int neurons, double gain);

  void EvaluateAll(double* v) override;
  TGainNeuron* GetNeuron(int i) override { return &nodes[i]; }
  const char* GetLayerType() const override;
  void Destroy() override;
  TBasicLayer* Clone(TBasicNetwork& owner) const override;
  void RemoveNeuron(int index) override;
  // The new neuron takes the gain of the old neuron 0, or 1.0.
  void InsertNeuron(int index) override;

  void SetGain(double g);

 private:
  ~TGainLayer();
};

// A simple layer for the input position: at that position it copies the
// input vector and applies nothing; anywhere else it warns and gives zeros.
// Starts with the "linear" function. Type name "Input".
class TSimpleInputLayer final : public TSimpleLayer {
 public:
  TSimpleInputLayer(TBasicNetwork* owner, int number, int neurons);

  void Activate(const double* input) override;
  const char* GetLayerType() const override;
  TBasicLayer* Clone(TBasicNetwork& owner) const override;

 private:
  ~TSimpleInputLayer() override = default;
};

#endif

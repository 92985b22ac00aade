/*
 * Runs a layer's step of the forward pass and keeps its neurons consistent when the layer is
 * edited or copied. Activate gathers net inputs in the value vector, then EvaluateAll turns them
 * into outputs in place, because each neuron's output points into that same vector. Code that
 * replaces the vector must therefore point the neurons at the new one before they are evaluated.
 * Insertion and removal build a new neuron array while numNeurons still holds the old count, which
 * the caller changes afterwards. A non-null commonFunction takes precedence over the neurons' own
 * functions.
 */
#include "Layers.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Assertion.h"
#include "BasicNetwork.h"

namespace {

double* NewValues(int size) {
  // The trailing () zeroes the entries, and nothrow turns a failed allocation into a null that the
  // assertion reports. A size of 0 still gives a non-null array.
  double* values = new (std::nothrow) double[static_cast<std::size_t>(size)]();
  TS_ASSERT(values != NULL);
  return values;
}

// Copies a neuron's own fields; the caller then runs the CopyFrom hook and
// re-homes the neuron.
void CopyNeuronFields(TBasicNeuron& to, const TBasicNeuron& from) {
  to.layerNumber = from.layerNumber;
  to.index = from.index;
  to.output = from.output;
  // This and the output pointer still refer to the source's layer, so a copied neuron is not
  // usable until both are reset.
  to.layer = from.layer;
  to.function = from.function;
}

// Chosen by static type inside the templates below, so gain layers carry the gain along without
// code of their own.
void CopyNeuronFields(TGainNeuron& to, const TGainNeuron& from) {
  CopyNeuronFields(static_cast<TBasicNeuron&>(to), from);
  to.gain = from.gain;
}

void Rehome(TBasicNeuron& neuron, TBasicLayer* layer, int position) {
  neuron.layer = layer;
  neuron.layerNumber = layer->layerNumber;
  neuron.index = position;
  // Needs the layer's final value vector: replacing the vector later leaves this pointer dangling.
  neuron.output = &layer->values[position];
}

// The neuron array of a layer of neuron class N after neuron `index` left it:
// survivors keep their order, fields and values and are renumbered.
template <class N>
N* WithoutNeuron(TBasicLayer* layer, N* nodes, int index) {
  const int n = layer->numNeurons - 1;
  N* fresh = new (std::nothrow) N[static_cast<std::size_t>(n)];
  TS_ASSERT(fresh != NULL);
  double* values = NewValues(n);
  // Removing index 1 from {10, 11, 12} reads the old entries 0 and 2 and gives {10, 12}.
  for (int i = 0; i < n; ++i) values[i] = layer->values[i < index ? i : i + 1];
  delete[] layer->values;
  layer->values = values;
  for (int i = 0; i < n; ++i) {
    const N& source = nodes[i < index ? i : i + 1];
    CopyNeuronFields(fresh[i], source);
    fresh[i].CopyFrom(source);
    Rehome(fresh[i], layer, i);
  }
  // The old array was read up to here, so freeing it is left to the caller.
  return fresh;
}

// The neuron array after a neuron was inserted at `index`; the value vector
// is new and all zeros.
template <class N>
N* WithNeuron(TBasicLayer* layer, N* nodes, int index) {
  const int n = layer->numNeurons + 1;
  delete[] layer->values;
  layer->values = NewValues(n);
  N* fresh = new (std::nothrow) N[static_cast<std::size_t>(n)];
  TS_ASSERT(fresh != NULL);
  for (int i = 0; i < layer->numNeurons; ++i) {
    // Inserting at 1 among three neurons moves old 0, 1, 2 to 0, 2, 3 and leaves 1 free. With
    // index equal to numNeurons nothing shifts and the new neuron is appended.
    const int position = i < index ? i : i + 1;
    CopyNeuronFields(fresh[position], nodes[i]);
    fresh[position].CopyFrom(nodes[i]);
    Rehome(fresh[position], layer, position);
  }
  fresh[index].function = layer->commonFunction != nullptr ? layer->commonFunction : ActError;
  Rehome(fresh[index], layer, index);
  return fresh;
}

// Stepping a pointer of the concrete class N avoids a virtual GetNeuron call per neuron. v may be
// the layer's own value vector, as each entry is read before the function for that neuron runs.
template <class N>
void EvaluateNeurons(ActFunction common, N* nodes, int count, const double* v) {
  if (common != nullptr) {
    for (N* p = nodes; p != nodes + count; ++p, ++v) common(p, *v);
  } else {
    for (N* p = nodes; p != nodes + count; ++p, ++v) p->function(p, *v);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Neurons

void TBasicNeuron::Evaluate(double x) { function(this, x); }

int TBasicNeuron::GetNumParameters() const { return 0; }

void TBasicNeuron::GetParameters(double*) const {}

void TBasicNeuron::SetParameters(const double*) {}

const char* TBasicNeuron::GetParameterName(int) const {
  TS_ASSERT(false);
  return nullptr;
}

void TBasicNeuron::CopyFrom(const TBasicNeuron&) {}

void TBasicNeuron::SetActivationFunction(ActFunction f) {
  function = f;
  // Without this, EvaluateAll would go on using the common function and ignore the one just set.
  if (layer != nullptr) layer->commonFunction = nullptr;
}

int TGainNeuron::GetNumParameters() const { return 1; }

void TGainNeuron::GetParameters(double* out) const { out[0] = gain; }

void TGainNeuron::SetParameters(const double* in) { gain = in[0]; }

const char* TGainNeuron::GetParameterName(int i) const {
  TS_ASSERT(i==0);
  return "Gain";
}

// Nothing to do for the layers here: their field copy has already brought the gain over.
void TGainNeuron::CopyFrom(const TBasicNeuron&) {}

// ---------------------------------------------------------------------------
// Layers

TBasicLayer::TBasicLayer(TBasicNetwork* owner, int number, int neurons)
    : network(owner), numNeurons(neurons), layerNumber(number), values(NewValues(neurons)) {}

TBasicLayer::~TBasicLayer() {
  delete[] values;
  delete[] dimensions;
}

void TBasicLayer::ReplaceValues(int size) {
  // The neurons' output pointers still refer to the old vector after this call; the caller has to
  // reset them.
  double* fresh = NewValues(size);
  delete[] values;
  values = fresh;
}

void TBasicLayer::CopyDimensionsFrom(const TBasicLayer& source) {
  SetDimensions(source.numDimensions, source.dimensions);
  // SetDimensions leaves a null pointer for zero dimensions; this restores the non-null empty
  // array that the layer constructors also set up.
  if (numDimensions == 0 && dimensions == nullptr) dimensions = new int[0];
}

void TBasicLayer::EvaluateAll(double* v) {
  for (int i = 0; i < numNeurons; ++i) {
    TBasicNeuron* neuron = GetNeuron(i);
    const ActFunction f = commonFunction != nullptr ? commonFunction : neuron->function;
    f(neuron, v[i]);
  }
}

void TBasicLayer::Activate(const double* input) {
  if (network->inLayer == layerNumber) {
    std::fputs("!Warning: changed input layer (TSimpleLayer)\n", stderr);
    std::copy(input, input + numNeurons, values);
  } else {
    std::fill(values, values + numNeurons, 0.0);
  }
  // Reads the outputs of lower-numbered layers, so those must have been activated first. At the
  // input position the sums land on top of the input: input 2.0 plus a block's 10.0 gives 12.0.
  for (int i = 0; i < layerNumber; ++i) network->priv_conns_index[layerNumber][i]->AddNetInput(values);
  EvaluateAll(values);
}

void TBasicLayer::InsertNeuron(int) { TS_ASSERT(false); }

void TBasicLayer::SetActivationFunction(ActFunction f) {
  commonFunction = f;
  // Each neuron gets the function too, so that the others keep it when one neuron's setter later
  // clears the common one. The field is written directly because that setter would clear
  // commonFunction again.
  for (int i = 0; i < numNeurons; ++i) GetNeuron(i)->function = f;
}

// Scans only while no common function is stored. A mixed layer stores nothing, so each query scans
// it again until the neurons agree.
ActFunction TBasicLayer::GetActivationFunction() {
  if (commonFunction != nullptr) return commonFunction;
  if (numNeurons == 0) {
    commonFunction = ActNull;
    return commonFunction;
  }
  const ActFunction first = GetNeuron(0)->function;
  for (int i = 1; i < numNeurons; ++i)
    if (GetNeuron(i)->function != first) return nullptr;
  commonFunction = first;
  return commonFunction;
}

void TBasicLayer::GetDimensions(int* parameters) const {
  if (numDimensions == 0) return;
  TS_ASSERT(parameters != NULL);
  TS_ASSERT(dimensions != NULL);
  std::copy(dimensions, dimensions + numDimensions, parameters);
}

void TBasicLayer::SetDimensions(int n, const int* parameters) {
  numDimensions = n;
  // The old array goes before the new one is filled, so parameters must not point into it.
  delete[] dimensions;
  dimensions = nullptr;
  if (n != 0) {
    TS_ASSERT(parameters != NULL);
    dimensions = new int[static_cast<std::size_t>(n)];
    std::copy(parameters, parameters + n, dimensions);
  }
}

TSimpleLayer::TSimpleLayer(TBasicNetwork* owner, int number, int neurons)
    : TBasicLayer(owner, number, neurons) {
  nodes = new (std::nothrow) TBasicNeuron[static_cast<std::size_t>(neurons)];
  TS_ASSERT(nodes != NULL);
  // The neurons keep their default ActError until a function is set.
  for (int i = 0; i < neurons; ++i) Rehome(nodes[i], this, i);
  numDimensions = 0;
  dimensions = new int[0];
}

TSimpleLayer::~TSimpleLayer() { delete[] nodes; }

void TSimpleLayer::EvaluateAll(double* v) { EvaluateNeurons(commonFunction, nodes, numNeurons, v); }

const char* TSimpleLayer::GetLayerType() const { return "Simple"; }

void TSimpleLayer::Destroy() { delete this; }

// The clone must already have the same number of neurons, since its node array is not resized. Its
// value vector is replaced first because the outputs set below point into it.
void TSimpleLayer::CopyStateTo(TSimpleLayer& clone) const {
  clone.ReplaceValues(numNeurons);
  clone.CopyDimensionsFrom(*this);
  clone.commonFunction = commonFunction;
  for (int i = 0; i < numNeurons; ++i) {
    CopyNeuronFields(clone.nodes[i], nodes[i]);
    clone.nodes[i].CopyFrom(nodes[i]);
    // The field copy brought the source's layer and output; left as they are, the clone would
    // write its results into the source's values.
    clone.nodes[i].layer = &clone;
    clone.nodes[i].output = &clone.values[i];
  }
}

TBasicLayer* TSimpleLayer::Clone(TBasicNetwork& owner) const {
  auto* clone = new TSimpleLayer(&owner, layerNumber, numNeurons);
  CopyStateTo(*clone);
  return clone;
}

void TSimpleLayer::RemoveNeuron(int index) {
  TBasicNeuron* fresh = WithoutNeuron(this, nodes, index);
  delete[] nodes;
  nodes = fresh;
}

void TSimpleLayer::InsertNeuron(int index) {
  TBasicNeuron* fresh = WithNeuron(this, nodes, index);
  delete[] nodes;
  nodes = fresh;
}

TGainLayer::TGainLayer(TBasicNetwork* owner, int number, int neurons, double gain)
    : TBasicLayer(owner, number, neurons) {
  nodes = new (std::nothrow) TGainNeuron[static_cast<std::size_t>(neurons)];
  TS_ASSERT(nodes != NULL);
  for (int i = 0; i < neurons; ++i) {
    Rehome(nodes[i], this, i);
    nodes[i].gain = gain;
  }
  numDimensions = 0;
  dimensions = new int[0];
}

TGainLayer::~TGainLayer() { delete[] nodes; }

void TGainLayer::EvaluateAll(double* v) { EvaluateNeurons(commonFunction, nodes, numNeurons, v); }

const char* TGainLayer::GetLayerType() const { return "Gain"; }

void TGainLayer::Destroy() { delete this; }

TBasicLayer* TGainLayer::Clone(TBasicNetwork& owner) const {
  // The gain of 1.0 is a placeholder that the loop overwrites for each neuron.
  auto* clone = new TGainLayer(&owner, layerNumber, numNeurons, 1.0);
  clone->ReplaceValues(numNeurons);
  clone->CopyDimensionsFrom(*this);
  clone->commonFunction = commonFunction;
  for (int i = 0; i < numNeurons; ++i) {
    TGainNeuron& copy = clone->nodes[i];
    CopyNeuronFields(copy, nodes[i]);
    copy.CopyFrom(nodes[i]);
    copy.layer = clone;
    copy.output = &clone->values[i];
    copy.gain = nodes[i].gain;  // the source's gain wins over whatever the hook did
  }
  return clone;
}

void TGainLayer::RemoveNeuron(int index) {
  TGainNeuron* fresh = WithoutNeuron(this, nodes, index);
  delete[] nodes;
  nodes = fresh;
}

void TGainLayer::InsertNeuron(int index) {
  // Read before the insertion, while index 0 still means the old first neuron; an empty layer has
  // none to read.
  const double newGain = numNeurons > 0 ? nodes[0].gain : 1.0;
  TGainNeuron* fresh = WithNeuron(this, nodes, index);
  fresh[index].gain = newGain;
  delete[] nodes;
  nodes = fresh;
}

void TGainLayer::SetGain(double g) {
  for (int i = 0; i < numNeurons; ++i) nodes[i].gain = g;
}

TSimpleInputLayer::TSimpleInputLayer(TBasicNetwork* owner, int number, int neurons)
    : TSimpleLayer(owner, number, neurons) {
  // Works in this constructor because the base constructor has already built the nodes that
  // GetNeuron returns.
  SetActivationFunction(ActLinear);
}

// Neither adds blocks nor calls EvaluateAll, so the neurons' functions have no effect on this
// step.
void TSimpleInputLayer::Activate(const double* input) {
  if (network->inLayer == layerNumber) {
    std::copy(input, input + numNeurons, values);
  } else {
    std::fputs("!Warning: changed input layer (TSimpleInputLayer)\n", stderr);
    std::fill(values, values + numNeurons, 0.0);
  }
}

const char* TSimpleInputLayer::GetLayerType() const { return "Input"; }

TBasicLayer* TSimpleInputLayer::Clone(TBasicNetwork& owner) const {
  // The constructor's linear functions are replaced by the source's in CopyStateTo; building this
  // class keeps the type name and the Activate override.
  auto* clone = new TSimpleInputLayer(&owner, layerNumber, numNeurons);
  CopyStateTo(*clone);
  return clone;
}

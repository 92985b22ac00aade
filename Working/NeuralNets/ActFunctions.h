#ifndef TESSEL_NEURALNETS_ACTFUNCTIONS_H
#define TESSEL_NEURALNETS_ACTFUNCTIONS_H

#include <memory>
#include <string>

class TBasicNeuron;

// An activation function turns the net input `x` of a neuron into its output,
// which it writes through the neuron's `output` pointer. Functions are plain
// functions compared by address: two neurons share a function only if they
// hold the same pointer.
using ActFunction = void (*)(TBasicNeuron* neuron, double x);

// The ten built-in functions, registered under the names given beside them.
void ActError(TBasicNeuron* neuron, double x);            // "error": asserts "false"
void ActNull(TBasicNeuron* neuron, double x);             // "null": asserts "false"
void ActBias(TBasicNeuron* neuron, double x);             // "bias": 1.0
void ActLinear(TBasicNeuron* neuron, double x);           // "linear": x
void ActSaturatedLinear(TBasicNeuron* neuron, double x);  // "saturated-linear"
void ActSigmoid(TBasicNeuron* neuron, double x);          // "sigmoid", cut off below -500
void ActTanh(TBasicNeuron* neuron, double x);             // "tanh"
// The gain functions multiply the neuron's gain into x. A neuron without a
// gain (anything but a TGainNeuron) counts as gain 1.0, so "sigmoid-gain" on a
// plain neuron is the sigmoid without its cut-off.
void ActLinearGain(TBasicNeuron* neuron, double x);   // "linear-gain"
void ActSigmoidGain(TBasicNeuron* neuron, double x);  // "sigmoid-gain"
void ActTanhGain(TBasicNeuron* neuron, double x);     // "tanh-gain"

// Maps names to activation functions and back. Every network owns one, filled
// with the ten built-in functions. Names compare without regard to case
// (tessel::strcasecmp); every search runs from the newest entry to the oldest.
class TFnRegistry {
 public:
  struct TEntry {
    std::string name;  // the registry's own copy
    ActFunction function = nullptr;
  };

  std::unique_ptr<TEntry[]> entries;  // `capacity` slots, the first `count` in use
  int capacity = 16;
  int count = 0;

  TFnRegistry();
  TFnRegistry(const TFnRegistry&) = delete;
  TFnRegistry& operator=(const TFnRegistry&) = delete;
  virtual ~TFnRegistry();

  // Registers the ten built-in functions in their fixed order.
  virtual void RegisterDefaults();

  // Appends a copy of `name` with `f`, doubling the entry array when full. A
  // name already registered (ignoring case) asserts "strcasecmp(p,pp->name)!=0".
  void Register(ActFunction f, const char* name);

  // The function registered under `name`, in any capitalisation. A name that
  // is not registered throws TException "Unknown activation function"
  // (category "Bad Parameter", location "TFnRegistry::Lookup") whose details
  // «(error :type UnknownActivationFunction :name <name>)» carry the name; no
  // null function ever reaches the caller.
  ActFunction Lookup(const char* name) const;

  // The registered name of `f` (owned by the registry). A function that is
  // not registered asserts "false".
  const char* GetName(ActFunction f) const;

  // The function slot of the entry for `name`; an entry with a null function
  // is appended first when none matches. The reference is valid until the
  // next registration.
  ActFunction& Entry(const char* name);

 private:
  void Grow();
  TEntry* Find(const char* name) const;
};

#endif

#include "ActFunctions.h"

#include <cmath>
#include <utility>

#include "Assertion.h"
#include "Exception.h"
#include "Layers.h"
#include "StrCaseCmp.h"

namespace registry_detail {

// Lets the registry's checks compare a caller's text with an entry's own
// std::string while the condition keeps its fixed spelling.
int strcasecmp(const char* a, const std::string& b) { return tessel::strcasecmp(a, b.c_str()); }

}  // namespace registry_detail

namespace {

// A neuron without a gain of its own counts as gain 1.0; reading a gain
// through a plain neuron would read memory that is not there.
double GainOf(const TBasicNeuron* neuron) {
  const auto* gainNeuron = dynamic_cast<const TGainNeuron*>(neuron);
  return gainNeuron != nullptr ? gainNeuron->gain : 1.0;
}

}  // namespace

void ActError(TBasicNeuron*, double) { TS_ASSERT(false); }

void ActNull(TBasicNeuron*, double) { TS_ASSERT(false); }

void ActBias(TBasicNeuron* neuron, double) { *neuron->output = 1.0; }

void ActLinear(TBasicNeuron* neuron, double x) { *neuron->output = x; }

void ActSaturatedLinear(TBasicNeuron* neuron, double x) {
  // Written so that NaN, which fails every comparison, ends at 0.0.
  if (x >= 1.0)
    *neuron->output = 1.0;
  else if (x > 0.0)
    *neuron->output = x;
  else
    *neuron->output = 0.0;
}

void ActSigmoid(TBasicNeuron* neuron, double x) {
  // Below the cut-off e^-x would overflow; the result stays a tiny positive
  // number rather than zero.
  if (x < -500.0)
    *neuron->output = 1.0e-300;
  else
    *neuron->output = 1.0 / (std::exp(-x) + 1.0);
}

void ActTanh(TBasicNeuron* neuron, double x) { *neuron->output = std::tanh(x); }

void ActLinearGain(TBasicNeuron* neuron, double x) { *neuron->output = GainOf(neuron) * x; }

void ActSigmoidGain(TBasicNeuron* neuron, double x) {
  *neuron->output = 1.0 / (std::exp(-(GainOf(neuron) * x)) + 1.0);
}

void ActTanhGain(TBasicNeuron* neuron, double x) {
  *neuron->output = std::tanh(GainOf(neuron) * x);
}

TFnRegistry::TFnRegistry() : entries(new TEntry[16]) {}

TFnRegistry::~TFnRegistry() = default;

void TFnRegistry::RegisterDefaults() {
  Register(ActError, "error");
  Register(ActNull, "null");
  Register(ActBias, "bias");
  Register(ActLinear, "linear");
  Register(ActSaturatedLinear, "saturated-linear");
  Register(ActSigmoid, "sigmoid");
  Register(ActTanh, "tanh");
  Register(ActLinearGain, "linear-gain");
  Register(ActSigmoidGain, "sigmoid-gain");
  Register(ActTanhGain, "tanh-gain");
}

void TFnRegistry::Grow() {
  const int newCapacity = 2 * capacity;
  std::unique_ptr<TEntry[]> grown(new TEntry[newCapacity]);
  for (int i = 0; i < count; ++i) grown[i] = std::move(entries[i]);
  entries = std::move(grown);
  capacity = newCapacity;
}

void TFnRegistry::Register(ActFunction f, const char* name) {
  using tessel::strcasecmp;
  using registry_detail::strcasecmp;
  const char* p = name;
  for (int i = count - 1; i >= 0; --i) {
    const TEntry* pp = &entries[i];
    TS_ASSERT(strcasecmp(p,pp->name)!=0);
  }
  if (count == capacity) Grow();
  entries[count].name = name;
  entries[count].function = f;
  ++count;
}

TFnRegistry::TEntry* TFnRegistry::Find(const char* name) const {
  for (int i = count - 1; i >= 0; --i)
    if (tessel::strcasecmp(name, entries[i].name.c_str()) == 0) return &entries[i];
  return nullptr;
}

ActFunction TFnRegistry::Lookup(const char* name) const {
  const TEntry* entry = Find(name);
  if (entry == nullptr) {
    std::unique_ptr<TKQstructure> details(MakeError("UnknownActivationFunction"));
    details->SetString("name", name);
    throw TException("Unknown activation function", "Bad Parameter", "TFnRegistry::Lookup",
                     details.release());
  }
  return entry->function;
}

const char* TFnRegistry::GetName(ActFunction f) const {
  for (int i = count - 1; i >= 0; --i)
    if (entries[i].function == f) return entries[i].name.c_str();
  TS_ASSERT(false);
  return nullptr;
}

ActFunction& TFnRegistry::Entry(const char* name) {
  TEntry* entry = Find(name);
  if (entry != nullptr) return entry->function;
  if (count == capacity) Grow();
  entries[count].name = name;
  entries[count].function = nullptr;
  return entries[count++].function;
}

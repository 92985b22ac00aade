/*
 * Implements the shared block operations as walks with small visitors, and the block that stands
 * for an unconnected pair. The base class builds counting, copying, randomizing and summing on the
 * virtual ForEachArc family, so a weight block supplies the walks and inherits the rest. The
 * visiting order is therefore the order of the weight and flag arrays. The empty block overrides
 * these operations to do nothing, so that a network can treat every pair alike.
 */
#include "BasicConnections.h"

#include <new>

#include "ArcVisitors.h"
#include "Assertion.h"
#include "BasicNetwork.h"

namespace {

// Type names are single constants so that two blocks of one kind answer
// with the same pointer, which is what the visitor binding compares.
constexpr char kEmptyType[] = "Empty";

}  // namespace

TBasicConnections::TBasicConnections(TBasicNetwork* owner, int from, int to)
    : network(owner), fromLayer(from), toLayer(to) {}

int TBasicConnections::NumFrom() const { return network->layers[fromLayer]->numNeurons; }

int TBasicConnections::NumTo() const { return network->layers[toLayer]->numNeurons; }

// The layer numbers are checked before they index the other network's table, and a null slot, as
// in a network whose layers are not stored yet, counts as a mismatch. A block for the pair (1, 2)
// thus needs at least three layers there.
bool TBasicConnections::MatchesShapeIn(const TBasicNetwork& other) const {
  if (fromLayer >= other.numLayers || toLayer >= other.numLayers) return false;
  const TBasicLayer* otherFrom = other.layers[fromLayer];
  const TBasicLayer* otherTo = other.layers[toLayer];
  return otherFrom != nullptr && otherTo != nullptr && otherFrom->numNeurons == NumFrom() &&
         otherTo->numNeurons == NumTo();
}

bool TBasicConnections::IsConnected() const { return true; }

int TBasicConnections::GetNumWeights(int selector) {
  TIterateObjGetNumWeights v;
  ForEachArc(v, selector);
  return v.count;
}

int TBasicConnections::GetWeights(double* out, int selector) {
  TIterateObjGetWeights v(out);
  ForEachArc(v, selector);
  return v.count;
}

int TBasicConnections::SetWeights(const double* in, int selector) {
  TIterateObjSetWeights v(in);
  ForEachArc(v, selector);
  return v.count;
}

void TBasicConnections::Randomize(double lo, double hi) {
  TIterateObjRandomize v(lo, hi);
  ForEachArc(v, 0);
}

void TBasicConnections::AddNetInput(double* net) {
  const int n = NumTo();
  // Each destination gets its own visitor, so one sum does not run into the next. FMaskExists
  // keeps frozen arcs in the sum.
  for (int t = 0; t < n; ++t) {
    TIterateObjAggregate v;
    ForEachArcTo(v, t, FMaskExists);
    net[t] += v.sum;
  }
}

bool TBasicConnections::IsTrainable(int from, int to) const { return IsValid(from, to); }

void TBasicConnections::Prune(int, int) { TS_ASSERT(false); }

void TBasicConnections::UnPrune(int, int) { TS_ASSERT(false); }

void TBasicConnections::UnFreeze(int, int) { TS_ASSERT(false); }

void TBasicConnections::Freeze(int, int) { TS_ASSERT(false); }

char TBasicConnections::GetFlags(int, int) const { return FMaskAll; }

void TBasicConnections::SetFlags(int, int, char val) {
  TS_ASSERT((val==FMaskAll) || (val==FMaskExists));
}

void TBasicConnections::InsertFromNode(int, double, double, bool) { TS_ASSERT(false); }

void TBasicConnections::InsertToNode(int, double, double, bool) { TS_ASSERT(false); }

// The count and the walk use the same selector, so the visitor fills exactly the bytes allocated.
// With no arcs the array has length zero and still has to be released.
char* TBasicConnections::GetFlagsArray() {
  char* flags = new char[static_cast<std::size_t>(GetNumWeights(FMaskExists))];
  TIterateObjGetFlags v(flags);
  ForEachArc(v, FMaskExists);
  return flags;
}

// The array is matched by position among the arcs that exist now. An entry that clears an arc's
// exists bit shortens later walks, so the same array no longer lines up afterwards.
void TBasicConnections::SetFlagsArray(const char* data) {
  TIterateObjSetFlags v(data);
  ForEachArc(v, FMaskExists);
}

void TBasicConnections::FreezeAll() {
  TIterateObjAllUntrainable v;
  ForEachArc(v, FMaskExists);
}

TEmptyConnections::TEmptyConnections(TBasicNetwork* owner, int from, int to)
    : TBasicConnections(owner, from, to) {}

bool TEmptyConnections::IsConnected() const { return false; }

int TEmptyConnections::GetNumWeights(int) { return 0; }

int TEmptyConnections::GetWeights(double*, int) { return 0; }

int TEmptyConnections::SetWeights(const double*, int) { return 0; }

void TEmptyConnections::Randomize(double, double) {}

double* TEmptyConnections::GetWeightPtr(int, int) {
  TS_ASSERT(false);
  return nullptr;
}

void TEmptyConnections::AddNetInput(double*) {}

bool TEmptyConnections::IsValid(int, int) const { return false; }

void TEmptyConnections::ForEachArcTo(TIterateObj&, int, int) {}

void TEmptyConnections::ForEachArcFrom(TIterateObj&, int, int) {}

void TEmptyConnections::ForEachArc(TIterateObj&, int) {}

void TEmptyConnections::ForEachArc2(TIterateObj2&, TBasicNetwork&, int) {}

void TEmptyConnections::ForEachArc3(TIterateObj3&, TBasicNetwork&, TBasicNetwork&, int) {}

const char* TEmptyConnections::GetConnectionsNType() const { return kEmptyType; }

// The destructor is private, so the block has to delete itself; the pointer is dead after this
// call.
void TEmptyConnections::Destroy() { delete this; }

TBasicConnections* TEmptyConnections::Clone(TBasicNetwork& owner) const {
  TEmptyConnections* x = new (std::nothrow) TEmptyConnections(&owner, fromLayer, toLayer);
  TS_ASSERT(x!=NULL);
  return x;
}

void TEmptyConnections::RemoveFromNode(int) {}

void TEmptyConnections::RemoveToNode(int) {}

// The network reports a new neuron to every block of the layer, empty ones included, so the
// asserting base version must be overridden here.
void TEmptyConnections::InsertFromNode(int, double, double, bool) {}

void TEmptyConnections::InsertToNode(int, double, double, bool) {}

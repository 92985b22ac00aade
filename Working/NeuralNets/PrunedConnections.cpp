/*
 * Stores the arcs between two layers as two parallel grids, one of weights and one of flag bytes,
 * and consults the flag byte before it uses, draws or visits a weight. The constructor or Clone
 * allocates both grids, and the insert and remove operations rebuild them together, so a weight
 * and its mask share the same position throughout. Forward passes and walks read each row through
 * the row tables, while bulk work such as filling, randomizing and copying runs over the flat
 * arrays. Network code reaches these blocks through the slot that Connect fills, and gives them up
 * through Destroy.
 */
#include "PrunedConnections.h"

#include <algorithm>

#include "Assertion.h"
#include "BasicNetwork.h"
#include "Random.h"
#include "RowTable.h"

namespace {

constexpr char kPruneableType[] = "Pruneable";

// Any selector other than FMaskExists, zero included, demands both bits. Mask 1 passes only for
// FMaskExists, and mask 2 passes for no selector, because its exists bit is clear.
bool Selected(char mask, int selector) {
  return selector == FMaskExists ? (mask & FMaskExists) != 0 : (mask & FMaskAll) == FMaskAll;
}

}  // namespace

TPrunedConnections::TPrunedConnections(TBasicNetwork* owner, int from, int to)
    : TBasicConnections(owner, from, to) {
  const int nTo = NumTo();
  index_weights = NewRowTable<double>(nTo);
  TS_ASSERT(index_weights != nil);
  index_masks = NewRowTable<char>(nTo);
  TS_ASSERT(index_masks != nil);
  const int nFrom = NumFrom();
  array_weights = NewCells<double>(nTo, nFrom);
  array_masks = NewCells<char>(nTo, nFrom);
  TS_ASSERT(array_weights != nil);
  TS_ASSERT(array_masks != nil);
  // The row tables can be pointed only once the cells are allocated. Afterwards
  // index_weights[t][f] and array_weights[t * nFrom + f] are the same location.
  PointRows(index_weights, array_weights, nTo, nFrom);
  PointRows(index_masks, array_masks, nTo, nFrom);
  std::fill(array_weights, array_weights + Cells(nTo, nFrom), 0.0);
  std::fill(array_masks, array_masks + Cells(nTo, nFrom), static_cast<char>(FMaskAll));
}

// Leaves all four pointers null from their member initializers. Clone must fill them before the
// block is used.
TPrunedConnections::TPrunedConnections(TBasicNetwork* owner, int from, int to, TUnallocated)
    : TBasicConnections(owner, from, to) {}

// The row tables point into the cell arrays and own no cells, so four deletes release everything.
// Null pointers are harmless here.
TPrunedConnections::~TPrunedConnections() {
  delete[] array_weights;
  delete[] index_weights;
  delete[] array_masks;
  delete[] index_masks;
}

void TPrunedConnections::Randomize(double lo, double hi) {
  const std::size_t cells = Cells(NumTo(), NumFrom());
  for (std::size_t k = 0; k < cells; ++k) {
    // A skipped arc consumes no random number, so the masks decide which draw each later arc
    // receives.
    if ((array_masks[k] & FMaskTrainable) == 0) continue;
    array_weights[k] = lo == hi ? lo : DrawUniform(lo, hi);
  }
}

double* TPrunedConnections::GetWeightPtr(int from, int to) { return &index_weights[to][from]; }

// Adds to net instead of overwriting it, so what the caller put there beforehand stays in the sum.
void TPrunedConnections::AddNetInput(double* net) {
  const int nFrom = NumFrom(), nTo = NumTo();
  const double* x = network->layers[fromLayer]->values;
  for (int t = 0; t < nTo; ++t) {
    const double* row = index_weights[t];
    const char* mask = index_masks[t];
    double sum = 0.0;
    for (int f = 0; f < nFrom; ++f)
      if (mask[f] & FMaskExists) sum += row[f] * x[f];
    net[t] += sum;
  }
}

bool TPrunedConnections::IsValid(int from, int to) const {
  return (index_masks[to][from] & FMaskExists) != 0;
}

bool TPrunedConnections::IsTrainable(int from, int to) const {
  return (index_masks[to][from] & FMaskTrainable) != 0;
}

void TPrunedConnections::Prune(int from, int to) {
  index_masks[to][from] = 0;
  index_weights[to][from] = 0.0;
}

void TPrunedConnections::UnPrune(int from, int to) {
  // Keeps a frozen arc frozen: mask 1 stays 1 with its weight. Mask 2 counts as missing and
  // becomes 3 with weight 0.0.
  if (index_masks[to][from] & FMaskExists) return;
  index_masks[to][from] = FMaskAll;
  index_weights[to][from] = 0.0;
}

void TPrunedConnections::UnFreeze(int from, int to) {
  // Without this test a pruned arc would go from mask 0 to 2, and Randomize would then draw a
  // weight for it.
  if (index_masks[to][from] & FMaskExists)
    index_masks[to][from] = static_cast<char>(index_masks[to][from] | FMaskTrainable);
}

void TPrunedConnections::Freeze(int from, int to) {
  // Clears one bit only: 3 becomes 1, 2 becomes 0, and 1 and 0 stay. The cast is needed because
  // the operands are promoted to int.
  index_masks[to][from] = static_cast<char>(index_masks[to][from] & ~FMaskTrainable);
}

void TPrunedConnections::Load(TIterateObj& v, int from, int to) {
  v.trainable = (index_masks[to][from] & FMaskTrainable) != 0;
  v.fromNode = from;
  v.toNode = to;
  // The visitor gets the address of the stored weight, so a Visit that writes through it changes
  // this block.
  v.weight = &index_weights[to][from];
  v.Visit();
}

void TPrunedConnections::ForEachArcTo(TIterateObj& v, int to, int selector) {
  v.Bind(network->layers[fromLayer], network->layers[toLayer]);
  // Set before the loop so that the visitor knows the destination even when no arc is selected.
  v.toNode = to;
  const int nFrom = NumFrom();
  for (int f = 0; f < nFrom; ++f)
    if (Selected(index_masks[to][f], selector)) Load(v, f, to);
}

void TPrunedConnections::ForEachArcFrom(TIterateObj& v, int from, int selector) {
  v.Bind(network->layers[fromLayer], network->layers[toLayer]);
  v.fromNode = from;
  const int nTo = NumTo();
  for (int t = 0; t < nTo; ++t)
    if (Selected(index_masks[t][from], selector)) Load(v, from, t);
}

void TPrunedConnections::ForEachArc(TIterateObj& v, int selector) {
  v.Bind(network->layers[fromLayer], network->layers[toLayer]);
  const int nFrom = NumFrom(), nTo = NumTo();
  for (int t = 0; t < nTo; ++t) {
    v.toNode = t;
    for (int f = 0; f < nFrom; ++f)
      if (Selected(index_masks[t][f], selector)) Load(v, f, t);
  }
}

void TPrunedConnections::ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int selector) {
  // The walk uses this block's indices in the second network, so the shapes must agree before the
  // first GetWeightPtr call.
  TS_ASSERT(MatchesShapeIn(second));
  v.Bind(network, &second, fromLayer, toLayer);
  const int nFrom = NumFrom(), nTo = NumTo();
  for (int t = 0; t < nTo; ++t) {
    for (int f = 0; f < nFrom; ++f) {
      // Only this block's mask counts. An arc pruned in the second network is still visited, with
      // weight2 pointing at whatever is stored there.
      if (!Selected(index_masks[t][f], selector)) continue;
      v.trainable = (index_masks[t][f] & FMaskTrainable) != 0;
      v.fromNode = f;
      v.toNode = t;
      v.weight = &index_weights[t][f];
      v.weight2 = v.block2->GetWeightPtr(f, t);
      v.Visit();
    }
  }
}

// Same walk as ForEachArc2 with one more weight pointer, so both other networks have to match in
// shape.
void TPrunedConnections::ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third,
                                     int selector) {
  TS_ASSERT(MatchesShapeIn(second));
  TS_ASSERT(MatchesShapeIn(third));
  v.Bind(network, &second, &third, fromLayer, toLayer);
  const int nFrom = NumFrom(), nTo = NumTo();
  for (int t = 0; t < nTo; ++t) {
    for (int f = 0; f < nFrom; ++f) {
      if (!Selected(index_masks[t][f], selector)) continue;
      v.trainable = (index_masks[t][f] & FMaskTrainable) != 0;
      v.fromNode = f;
      v.toNode = t;
      v.weight = &index_weights[t][f];
      v.weight2 = v.block2->GetWeightPtr(f, t);
      v.weight3 = v.block3->GetWeightPtr(f, t);
      v.Visit();
    }
  }
}

const char* TPrunedConnections::GetConnectionsNType() const { return kPruneableType; }

char TPrunedConnections::GetFlags(int from, int to) const { return index_masks[to][from]; }

void TPrunedConnections::SetFlags(int from, int to, char val) { index_masks[to][from] = val; }

// The destructor is private, so code outside the class ends a block here. The pointer is dead once
// this returns.
void TPrunedConnections::Destroy() { delete this; }

TBasicConnections* TPrunedConnections::Clone(TBasicNetwork& owner) const {
  const int nFrom = NumFrom(), nTo = NumTo();
  // The nothrow form returns null on failure, which lets the assertion below report it. The clone
  // is not installed in owner; that is left to the caller.
  TPrunedConnections* x =
      new (std::nothrow) TPrunedConnections(&owner, fromLayer, toLayer, TUnallocated{});
  TS_ASSERT(x!=nil);
  x->index_weights = NewRowTable<double>(nTo);
  // clang-format off: the conditions are printed as spelled, blanks included
  TS_ASSERT(x -> index_weights != nil);
  x->index_masks = NewRowTable<char>(nTo);
  TS_ASSERT(x -> index_masks != nil);
  x->array_weights = NewCells<double>(nTo, nFrom);
  TS_ASSERT(x -> array_weights != nil);
  x->array_masks = NewCells<char>(nTo, nFrom);
  TS_ASSERT(x -> array_masks != nil);
  // clang-format on
  PointRows(x->index_weights, x->array_weights, nTo, nFrom);
  // The clone's tables must point at its own cells. Copying the table entries would tie it to this
  // block's storage.
  PointRows(x->index_masks, x->array_masks, nTo, nFrom);
  std::copy(array_weights, array_weights + Cells(nTo, nFrom), x->array_weights);
  std::copy(array_masks, array_masks + Cells(nTo, nFrom), x->array_masks);
  return x;
}

void TPrunedConnections::RemoveFromNode(int node) {
  // In a block from a layer to itself the rows still count the lost neuron
  // until RemoveToNode follows.
  const int rows = NumTo() + (fromLayer == toLayer ? 1 : 0);
  // The layer's count has already been lowered, so these are the sizes after the removal. For a
  // self-connected layer going from 4 to 3 neurons, this step yields 4 rows by 3 columns, and
  // RemoveToNode then 3 by 3.
  const int cols = NumFrom();
  Rebuild(array_weights, index_weights, rows, cols, KeepAll{}, RemovedAt{node}, 0.0);
  Rebuild(array_masks, index_masks, rows, cols, KeepAll{}, RemovedAt{node}, char{0});
}

void TPrunedConnections::RemoveToNode(int node) {
  const int rows = NumTo(), cols = NumFrom();
  Rebuild(array_weights, index_weights, rows, cols, RemovedAt{node}, KeepAll{}, 0.0);
  Rebuild(array_masks, index_masks, rows, cols, RemovedAt{node}, KeepAll{}, char{0});
}

void TPrunedConnections::InsertFromNode(int node, double lo, double hi, bool attached) {
  // In a block from a layer to itself the new row comes with InsertToNode.
  const int rows = NumTo() - (fromLayer == toLayer ? 1 : 0);
  // Already counts the new neuron. A self-connected layer growing from 3 to 4 gets 3 rows by 4
  // columns here.
  const int cols = NumFrom();
  Rebuild(array_weights, index_weights, rows, cols, KeepAll{}, InsertedAt{node}, 0.0);
  Rebuild(array_masks, index_masks, rows, cols, KeepAll{}, InsertedAt{node}, char{0});
  if (!attached) return;
  // Runs over rows, not NumTo(), because a self-connected block has no row for the new neuron yet.
  for (int t = 0; t < rows; ++t) {
    index_weights[t][node] = DrawUniform(lo, hi);
    index_masks[t][node] = FMaskAll;
  }
}

void TPrunedConnections::InsertToNode(int node, double lo, double hi, bool attached) {
  const int rows = NumTo(), cols = NumFrom();
  Rebuild(array_weights, index_weights, rows, cols, InsertedAt{node}, KeepAll{}, 0.0);
  Rebuild(array_masks, index_masks, rows, cols, InsertedAt{node}, KeepAll{}, char{0});
  if (!attached) return;
  // In a self-connected block the columns already include the new neuron, so its arc to itself is
  // drawn here. Growing from 3 to 4 attached thus draws 3 and then 4 weights.
  for (int f = 0; f < cols; ++f) {
    index_weights[node][f] = DrawUniform(lo, hi);
    index_masks[node][f] = FMaskAll;
  }
}

// The network's Connect lives beside the block it installs, so that the
// network's own source knows no derived block and the model's files depend
// on each other one way only.
void TBasicNetwork::Connect(int fromLayer, int toLayer) {
  TBasicConnections*& slot = priv_conns_index[toLayer][fromLayer];
  // An already connected pair keeps its block and weights, so connecting twice changes nothing.
  if (slot->IsConnected()) return;
  // The slot is a reference into the network's table, so the block standing there is released
  // first and the new one takes its place.
  slot->Destroy();
  slot = new TPrunedConnections(this, fromLayer, toLayer);
}

/*
 * Implements the block that holds a weight for every pair of source and destination neurons, as
 * one cell array with a table of row pointers over it. Weight access, net input and the arc visits
 * go through the row table, while filling, randomizing and cloning run straight over the cells.
 * Sizes are not stored but asked from the layers each time, so an edit must resize the arrays in
 * step with the layer counts. The four insert and remove methods do this through Rebuild and
 * differ in which rows and columns they keep.
 */
#include "ConnectedConnections.h"

#include <algorithm>

#include "Assertion.h"
#include "BasicNetwork.h"
#include "Random.h"
#include "RowTable.h"

namespace {

constexpr char kFullyConnectedType[] = "FullyConnected";

}  // namespace

TConnectedConnections::TConnectedConnections(TBasicNetwork* owner, int from, int to)
    : TBasicConnections(owner, from, to) {
  const int nTo = NumTo();
  index_weights = NewRowTable<double>(nTo);
  TS_ASSERT(index_weights != nil);
  const int nFrom = NumFrom();
  array_weights = NewCells<double>(nTo, nFrom);
  TS_ASSERT(array_weights != nil);
  PointRows(index_weights, array_weights, nTo, nFrom);
  std::fill(array_weights, array_weights + Cells(nTo, nFrom), 0.0);
}

// Leaves both pointers null for Clone, which allocates by the source block's sizes instead of the
// new owner's and fills the cells by copying.
TConnectedConnections::TConnectedConnections(TBasicNetwork* owner, int from, int to, TUnallocated)
    : TBasicConnections(owner, from, to) {}

TConnectedConnections::~TConnectedConnections() {
  delete[] array_weights;
  delete[] index_weights;
}

int TConnectedConnections::GetNumWeights(int) { return NumFrom() * NumTo(); }

int TConnectedConnections::GetWeights(double* out, int) {
  const int nFrom = NumFrom(), nTo = NumTo();
  // The destination runs fastest here: 2 sources and 3 destinations give w(0,0), w(0,1), w(0,2),
  // w(1,0) and so on. SetWeights reads in the same order, so a vector written here can be fed back
  // unchanged.
  for (int f = 0; f < nFrom; ++f)
    for (int t = 0; t < nTo; ++t) *out++ = index_weights[t][f];
  return nFrom * nTo;
}

int TConnectedConnections::SetWeights(const double* in, int) {
  const int nFrom = NumFrom(), nTo = NumTo();
  for (int f = 0; f < nFrom; ++f)
    for (int t = 0; t < nTo; ++t) index_weights[t][f] = *in++;
  return nFrom * nTo;
}

void TConnectedConnections::Randomize(double lo, double hi) {
  double* const end = array_weights + Cells(NumTo(), NumFrom());
  if (lo == hi) {
    std::fill(array_weights, end, lo);
    return;
  }
  // Draws follow the rows, not the weight vector. With 3 sources and 2 destinations, draw 4 (from
  // 0) lands in row 1, column 1, which is position 1 * 2 + 1 = 3 of the weight vector.
  for (double* w = array_weights; w != end; ++w) *w = DrawUniform(lo, hi);
}

double* TConnectedConnections::GetWeightPtr(int from, int to) { return &index_weights[to][from]; }

void TConnectedConnections::AddNetInput(double* net) {
  const int nFrom = NumFrom(), nTo = NumTo();
  const double* x = network->layers[fromLayer]->values;
  for (int t = 0; t < nTo; ++t) {
    const double* row = index_weights[t];
    double sum = 0.0;
    for (int f = 0; f < nFrom; ++f) sum += row[f] * x[f];
    // Adds to what net already holds, so several blocks can feed one layer; the caller must have
    // set the starting values.
    net[t] += sum;
  }
}

bool TConnectedConnections::IsValid(int, int) const { return true; }

void TConnectedConnections::UnPrune(int, int) {}

void TConnectedConnections::UnFreeze(int, int) {}

void TConnectedConnections::ForEachArcTo(TIterateObj& v, int to, int) {
  v.Bind(network->layers[fromLayer], network->layers[toLayer]);
  v.trainable = true;
  v.toNode = to;
  const int nFrom = NumFrom();
  for (int f = 0; f < nFrom; ++f) {
    v.fromNode = f;
    // The visitor gets a pointer into the block itself, so a change made through it alters the
    // stored weight.
    v.weight = &index_weights[to][f];
    v.Visit();
  }
}

void TConnectedConnections::ForEachArcFrom(TIterateObj& v, int from, int) {
  v.Bind(network->layers[fromLayer], network->layers[toLayer]);
  v.trainable = true;
  v.fromNode = from;
  const int nTo = NumTo();
  // The source is fixed, so this walks down one column and takes one weight from each row.
  for (int t = 0; t < nTo; ++t) {
    v.toNode = t;
    v.weight = &index_weights[t][from];
    v.Visit();
  }
}

void TConnectedConnections::ForEachArc(TIterateObj& v, int) {
  v.Bind(network->layers[fromLayer], network->layers[toLayer]);
  const int nFrom = NumFrom(), nTo = NumTo();
  for (int t = 0; t < nTo; ++t) {
    v.toNode = t;
    for (int f = 0; f < nFrom; ++f) {
      v.fromNode = f;
      v.weight = &index_weights[t][f];
      v.trainable = true;
      v.Visit();
    }
  }
}

void TConnectedConnections::ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int) {
  // The loops run over this block's sizes and use the same indices in the other network, so the
  // shapes must match before the first visit.
  TS_ASSERT(MatchesShapeIn(second));
  v.Bind(network, &second, fromLayer, toLayer);
  v.trainable = true;
  const int nFrom = NumFrom(), nTo = NumTo();
  for (int t = 0; t < nTo; ++t) {
    for (int f = 0; f < nFrom; ++f) {
      v.fromNode = f;
      v.toNode = t;
      v.weight = &index_weights[t][f];
      // Looked up through the virtual GetWeightPtr, so the second network's block need not share
      // this storage layout.
      v.weight2 = v.block2->GetWeightPtr(f, t);
      v.Visit();
    }
  }
}

void TConnectedConnections::ForEachArc3(TIterateObj3& v, TBasicNetwork& second,
                                        TBasicNetwork& third, int) {
  TS_ASSERT(MatchesShapeIn(second));
  TS_ASSERT(MatchesShapeIn(third));
  v.Bind(network, &second, &third, fromLayer, toLayer);
  v.trainable = true;
  const int nFrom = NumFrom(), nTo = NumTo();
  for (int t = 0; t < nTo; ++t) {
    for (int f = 0; f < nFrom; ++f) {
      v.fromNode = f;
      v.toNode = t;
      v.weight = &index_weights[t][f];
      v.weight2 = v.block2->GetWeightPtr(f, t);
      v.weight3 = v.block3->GetWeightPtr(f, t);
      v.Visit();
    }
  }
}

const char* TConnectedConnections::GetConnectionsNType() const { return kFullyConnectedType; }

// The destructor is private, so this is how other code releases a block, which must therefore have
// been created with new.
void TConnectedConnections::Destroy() { delete this; }

TBasicConnections* TConnectedConnections::Clone(TBasicNetwork& owner) const {
  // The sizes come from this block's own layers. The copy refers to owner but is not entered in
  // its matrix here; that is left to the caller.
  const int nFrom = NumFrom(), nTo = NumTo();
  TConnectedConnections* x =
      new (std::nothrow) TConnectedConnections(&owner, fromLayer, toLayer, TUnallocated{});
  TS_ASSERT(x!=nil);
  x->index_weights = NewRowTable<double>(nTo);
  // clang-format off: the conditions are printed as spelled, blanks included
  TS_ASSERT(x -> index_weights != nil);
  x->array_weights = NewCells<double>(nTo, nFrom);
  TS_ASSERT(x -> array_weights != nil);
  // clang-format on
  PointRows(x->index_weights, x->array_weights, nTo, nFrom);
  std::copy(array_weights, array_weights + Cells(nTo, nFrom), x->array_weights);
  return x;
}

void TConnectedConnections::RemoveFromNode(int node) {
  // In a block from a layer to itself the rows still count the lost neuron
  // until RemoveToNode follows.
  const int rows = NumTo() + (fromLayer == toLayer ? 1 : 0);
  // The layer counts are already the reduced ones. When a layer connected to itself shrinks from 3
  // to 2 neurons, this step turns 3 x 3 into 3 rows of 2, and RemoveToNode then makes it 2 x 2.
  // Without the extra row, a row would be lost before the step that knows which one to drop.
  Rebuild(array_weights, index_weights, rows, NumFrom(), KeepAll{}, RemovedAt{node}, 0.0);
}

void TConnectedConnections::RemoveToNode(int node) {
  Rebuild(array_weights, index_weights, NumTo(), NumFrom(), RemovedAt{node}, KeepAll{}, 0.0);
}

void TConnectedConnections::InsertFromNode(int node, double lo, double hi, bool attached) {
  TS_ASSERT(attached);
  // In a block from a layer to itself the new row comes with InsertToNode.
  const int rows = NumTo() - (fromLayer == toLayer ? 1 : 0);
  // The layer counts already include the new neuron. For a layer connected to itself that grows
  // from 2 to 3, this step makes 2 rows of 3 and draws 2 weights; InsertToNode then adds the third
  // row and draws 3, among them the new neuron's arc to itself.
  Rebuild(array_weights, index_weights, rows, NumFrom(), KeepAll{}, InsertedAt{node}, 0.0);
  // Only the new column is drawn; the weights kept by Rebuild stay as they were. The rows are
  // reached through the member again because Rebuild may have replaced the arrays.
  for (int t = 0; t < rows; ++t) index_weights[t][node] = DrawUniform(lo, hi);
}

void TConnectedConnections::InsertToNode(int node, double lo, double hi, bool attached) {
  TS_ASSERT(attached);
  const int nFrom = NumFrom();
  Rebuild(array_weights, index_weights, NumTo(), nFrom, InsertedAt{node}, KeepAll{}, 0.0);
  for (int f = 0; f < nFrom; ++f) index_weights[node][f] = DrawUniform(lo, hi);
}

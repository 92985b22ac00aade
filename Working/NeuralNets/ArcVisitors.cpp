/*
 * Binds visitors to a layer pair in one, two or three networks and defines what the ready-made
 * visitors do at each arc. Bind comes first and caches the layers, their value arrays and the
 * connection block; nodes and weight are loaded per arc before Visit. Totals and buffer positions
 * live in the visitor and carry over from one call to the next. Buffers come from the caller and
 * need room for every visited arc.
 */
#include "ArcVisitors.h"

#include "Assertion.h"
#include "BasicNetwork.h"
#include "Random.h"

void TIterateObj::Bind(TBasicLayer* fromObj, TBasicLayer* toObj) {
  fromLayer = fromObj->layerNumber;
  toLayer = toObj->layerNumber;
  fromLayerObj = fromObj;
  toLayerObj = toObj;
  fromValues = fromObj->values;
  toValues = toObj->values;
  // The block table is indexed by target layer first, then source layer.
  block = fromObj->network->priv_conns_index[toLayer][fromLayer];
}

void TIterateObj::Bind(TBasicNetwork* net, int from, int to) {
  Bind(net->layers[from], net->layers[to]);
}

TIterateObj2::TIterateObj2(TBasicNetwork* net1, TBasicNetwork* net2, int from, int to, int fromN,
                           int toN) {
  Bind(net1, net2, from, to);
  // Bind sets neither nodes nor weights, so the nodes are filled in here and the weight pointers
  // stay null until an arc is loaded.
  fromNode = fromN;
  toNode = toN;
}

void TIterateObj2::Bind(TBasicNetwork* net1, TBasicNetwork* net2, int from, int to) {
  fromLayer = from;
  toLayer = to;
  fromLayerObj = net1->layers[from];
  toLayerObj = net1->layers[to];
  fromLayerObj2 = net2->layers[from];
  toLayerObj2 = net2->layers[to];
  fromValues = fromLayerObj->values;
  toValues = toLayerObj->values;
  fromValues2 = fromLayerObj2->values;
  toValues2 = toLayerObj2->values;
  // The check below calls through both pointers, so each network needs a block for this layer
  // pair.
  TBasicConnections* conn1 = net1->priv_conns_index[to][from];
  TBasicConnections* conn2 = net2->priv_conns_index[to][from];
  // clang-format off: the condition is printed as spelled, blanks included
  TS_ASSERT(conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType());
  // clang-format on
  block = conn1;
  block2 = conn2;
}

TIterateObj3::TIterateObj3(TBasicNetwork* net1, TBasicNetwork* net2, TBasicNetwork* net3, int from,
                           int to, int fromN, int toN) {
  Bind(net1, net2, net3, from, to);
  fromNode = fromN;
  toNode = toN;
}

void TIterateObj3::Bind(TBasicNetwork* net1, TBasicNetwork* net2, TBasicNetwork* net3, int from,
                        int to) {
  fromLayer = from;
  toLayer = to;
  fromLayerObj = net1->layers[from];
  toLayerObj = net1->layers[to];
  fromLayerObj2 = net2->layers[from];
  toLayerObj2 = net2->layers[to];
  fromLayerObj3 = net3->layers[from];
  toLayerObj3 = net3->layers[to];
  fromValues = fromLayerObj->values;
  toValues = toLayerObj->values;
  fromValues2 = fromLayerObj2->values;
  toValues2 = toLayerObj2->values;
  fromValues3 = fromLayerObj3->values;
  toValues3 = toLayerObj3->values;
  TBasicConnections* conn1 = net1->priv_conns_index[to][from];
  TBasicConnections* conn2 = net2->priv_conns_index[to][from];
  TBasicConnections* conn3 = net3->priv_conns_index[to][from];
  // clang-format off: the conditions are printed as spelled, blanks included
  TS_ASSERT(conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType());
  // Comparing the second and third blocks with the first is enough to make all three kinds equal.
  TS_ASSERT(conn1 -> GetConnectionsNType() == conn3 -> GetConnectionsNType());
  // clang-format on
  block = conn1;
  block2 = conn2;
  block3 = conn3;
}

// Bind does not clear sum, so arcs from several source layers add up: values 2 and 3 with weights
// 0.5 and 1 give 4.
void TIterateObjAggregate::Visit() { sum += fromValues[fromNode] * *weight; }

void TIterateObjGetNumWeights::Visit() { ++count; }

void TIterateObjGetWeights::Visit() {
  ++count;
  *cursor++ = *weight;
}

void TIterateObjSetWeights::Visit() {
  // Weights carry no arc identity in the buffer, so they return to their arcs only if this walk
  // has the same order as the one that read them.
  ++count;
  *weight = *cursor++;
}

void TIterateObjRandomize::Visit() {
  if (lo == hi)
    *weight = lo;
  else
    *weight = DrawUniform(lo, hi);
}

void TIterateObjGetFlags::Visit() {
  buffer[count] = block->GetFlags(fromNode, toNode);
  ++count;
}

void TIterateObjSetFlags::Visit() {
  // Flags are matched to arcs by visit position, one char each, in the order TIterateObjGetFlags
  // stored them.
  block->SetFlags(fromNode, toNode, data[index]);
  ++index;
}

void TIterateObjAllUntrainable::Visit() { block->Freeze(fromNode, toNode); }

void TIterateObjPruneNode::Visit() { ++count; }

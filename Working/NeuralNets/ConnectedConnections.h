#ifndef TESSEL_NEURALNETS_CONNECTEDCONNECTIONS_H
#define TESSEL_NEURALNETS_CONNECTEDCONNECTIONS_H

#include "BasicConnections.h"

// The block in which every source neuron feeds every destination neuron.
// Every arc exists and is trainable, so every selector selects every arc;
// Prune and Freeze are unsupported (they assert "false"). Type name
// "FullyConnected".
//
// Storage is destination-major: row t of `index_weights` holds the weights of
// the arcs into destination neuron t, ordered by source neuron, so w(f, t) is
// index_weights[t][f]. The sizes are the layers' current numNeurons.
//
// A block from a layer to itself follows a neuron insertion or removal in two
// steps, in the order the network calls them: InsertFromNode / RemoveFromNode
// change the columns and leave the rows as they were, InsertToNode /
// RemoveToNode then change the rows.
class TConnectedConnections final : public TBasicConnections {
 public:
  double* array_weights = nullptr;   // owned
  double** index_weights = nullptr;  // owned row table over array_weights

  // Both layers must already stand in the network. All weights 0.0. Asserts
  // "index_weights != nil" and "array_weights != nil". The creator installs
  // the block.
  TConnectedConnections(TBasicNetwork* owner, int from, int to);

  // n_from x n_to for any selector.
  int GetNumWeights(int selector) override;
  // Source-major: f = 0.. outer, t = 0.. inner (not the storage order).
  int GetWeights(double* out, int selector) override;
  int SetWeights(const double* in, int selector) override;
  // Storage order, one DrawUniform per weight; lo == hi sets every weight to
  // lo without drawing.
  void Randomize(double lo, double hi) override;
  // Valid until the next insert or remove on the block.
  double* GetWeightPtr(int from, int to) override;
  void AddNetInput(double* net) override;
  bool IsValid(int from, int to) const override;
  void UnPrune(int from, int to) override;   // nothing to do
  void UnFreeze(int from, int to) override;  // nothing to do
  void ForEachArcTo(TIterateObj& v, int to, int selector) override;
  void ForEachArcFrom(TIterateObj& v, int from, int selector) override;
  // Storage order.
  void ForEachArc(TIterateObj& v, int selector) override;
  // The other networks must have this network's layer sizes for the pair.
  void ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int selector) override;
  void ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third,
                   int selector) override;
  const char* GetConnectionsNType() const override;
  void Destroy() override;
  // Sized by this block's network. Asserts "x!=nil", "x -> index_weights != nil"
  // and "x -> array_weights != nil".
  TBasicConnections* Clone(TBasicNetwork& owner) const override;
  void RemoveFromNode(int node) override;
  void RemoveToNode(int node) override;
  // Both assert "attached"; the new weights are drawn in ascending order of
  // the other layer's neurons.
  void InsertFromNode(int node, double lo, double hi, bool attached) override;
  void InsertToNode(int node, double lo, double hi, bool attached) override;

 private:
  struct TUnallocated {};
  TConnectedConnections(TBasicNetwork* owner, int from, int to, TUnallocated);
  ~TConnectedConnections();
};

#endif

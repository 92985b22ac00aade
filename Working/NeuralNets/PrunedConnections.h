#ifndef TESSEL_NEURALNETS_PRUNEDCONNECTIONS_H
#define TESSEL_NEURALNETS_PRUNEDCONNECTIONS_H

#include "BasicConnections.h"

// The block whose arcs can be pruned and restored, frozen and unfrozen one by
// one: beside each weight a flag byte (FMaskExists, FMaskTrainable). Type name
// "Pruneable"; the block that TBasicNetwork::Connect installs.
//
// Storage as in TConnectedConnections, destination-major with row tables,
// for the weights and likewise for the masks: w(f, t) is index_weights[t][f]
// and m(f, t) is index_masks[t][f]. The counting, copying and visiting
// operations select by the masks (a selector of FMaskExists: every existing
// arc; any other: the existing and trainable ones) and run in visiting order:
// destination neuron ascending, within it source neuron ascending.
//
// Arc states: 3 (exists, trainable), 1 (exists, frozen), 0 (pruned, weight
// 0.0) and 2 (trainable but absent, reachable only through SetFlags).
//
// A block from a layer to itself follows a neuron insertion or removal in two
// steps, in the order the network calls them: the From operation changes the
// columns and leaves the rows as they were, the To operation then the rows.
class TPrunedConnections final : public TBasicConnections {
 public:
  double* array_weights = nullptr;   // owned
  double** index_weights = nullptr;  // owned row table over array_weights
  char* array_masks = nullptr;       // owned
  char** index_masks = nullptr;      // owned row table over array_masks

  // Both layers must already stand in the network. Every weight 0.0, every
  // mask FMaskAll. Asserts "index_weights != nil", "index_masks != nil",
  // "array_weights != nil" and "array_masks != nil". The creator installs
  // the block.
  TPrunedConnections(TBasicNetwork* owner, int from, int to);

  // The trainable arcs only (whether or not they exist), storage order, one
  // DrawUniform each; lo == hi sets them to lo without drawing.
  void Randomize(double lo, double hi) override;
  // The location of w(from, to), whatever its mask.
  double* GetWeightPtr(int from, int to) override;
  // Existing arcs only.
  void AddNetInput(double* net) override;
  bool IsValid(int from, int to) const override;      // FMaskExists bit
  bool IsTrainable(int from, int to) const override;  // FMaskTrainable bit
  void Prune(int from, int to) override;              // mask 0, weight 0.0
  // A missing arc comes back trainable with weight 0.0; an existing one is
  // left as it is.
  void UnPrune(int from, int to) override;
  void UnFreeze(int from, int to) override;  // existing arcs only
  void Freeze(int from, int to) override;    // clears the trainable bit
  void ForEachArcTo(TIterateObj& v, int to, int selector) override;
  void ForEachArcFrom(TIterateObj& v, int from, int selector) override;
  void ForEachArc(TIterateObj& v, int selector) override;
  // Selection by this block's masks; the other networks must have this
  // network's layer sizes for the pair.
  void ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int selector) override;
  void ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third,
                   int selector) override;
  const char* GetConnectionsNType() const override;
  char GetFlags(int from, int to) const override;
  // Stores any byte; the weight is not touched.
  void SetFlags(int from, int to, char val) override;
  void Destroy() override;
  // Sized by this block's network. Asserts "x!=nil", "x -> index_weights != nil",
  // "x -> index_masks != nil", "x -> array_weights != nil", "x -> array_masks != nil".
  TBasicConnections* Clone(TBasicNetwork& owner) const override;
  void RemoveFromNode(int node) override;
  void RemoveToNode(int node) override;
  // Attached: the new arcs are drawn (ascending order of the other layer's
  // neurons) and get FMaskAll. Unattached: weight 0.0, mask 0, no draw.
  void InsertFromNode(int node, double lo, double hi, bool attached) override;
  void InsertToNode(int node, double lo, double hi, bool attached) override;

 private:
  struct TUnallocated {};
  TPrunedConnections(TBasicNetwork* owner, int from, int to, TUnallocated);
  ~TPrunedConnections();

  void Load(TIterateObj& v, int from, int to);
};

#endif

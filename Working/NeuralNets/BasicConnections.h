#ifndef TESSEL_NEURALNETS_BASICCONNECTIONS_H
#define TESSEL_NEURALNETS_BASICCONNECTIONS_H

#include <memory>

// The connection block interface, the arc flags it selects by and the
// empty block of an unconnected pair.

class TBasicNetwork;
class TIterateObj;
class TIterateObj2;
class TIterateObj3;

// Arc flag bits. A selector of FMaskExists selects every existing arc; any
// other selector selects the arcs whose flags hold FMaskAll.
constexpr int FMaskExists = 1;
constexpr int FMaskTrainable = 2;
constexpr int FMaskAll = 3;

// The block of arcs from layer `fromLayer` to layer `toLayer` of `network`.
// A block reads its layers' sizes through the network whenever it needs
// them, so a layer's numNeurons already counts a change when the block is
// told about it. Neuron indices are the caller's to keep in range; in every
// two-index operation the source neuron comes first.
class TBasicConnections {
 public:
  TBasicNetwork* network;  // not owned
  int fromLayer;
  int toLayer;

  TBasicConnections(TBasicNetwork* owner, int from, int to);
  TBasicConnections(const TBasicConnections&) = delete;
  TBasicConnections& operator=(const TBasicConnections&) = delete;

  virtual bool IsConnected() const;
  // Counts, copies out or loads the selected weights in ForEachArc order;
  // the two copies return how many weights they handled.
  virtual int GetNumWeights(int selector);
  virtual int GetWeights(double* out, int selector);
  virtual int SetWeights(const double* in, int selector);
  // A new weight for every trainable arc (DrawUniform, in visiting order).
  virtual void Randomize(double lo, double hi);
  virtual double* GetWeightPtr(int from, int to) = 0;
  // net[t] += the sum, in arc order, of weight x source value over the
  // existing arcs into t.
  virtual void AddNetInput(double* net);
  virtual bool IsValid(int from, int to) const = 0;
  virtual bool IsTrainable(int from, int to) const;
  // The four arc edits assert "false" on a block that does not support them.
  virtual void Prune(int from, int to);
  virtual void UnPrune(int from, int to);
  virtual void UnFreeze(int from, int to);
  virtual void Freeze(int from, int to);
  virtual void ForEachArcTo(TIterateObj& v, int to, int selector) = 0;
  virtual void ForEachArcFrom(TIterateObj& v, int from, int selector) = 0;
  virtual void ForEachArc(TIterateObj& v, int selector) = 0;
  virtual void ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int selector) = 0;
  virtual void ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third,
                           int selector) = 0;
  // "Empty", "FullyConnected" or "Pruneable". Each class answers with one
  // constant, so equal kinds give equal pointers.
  virtual const char* GetConnectionsNType() const = 0;
  // FMaskAll in a block that keeps no flags.
  virtual char GetFlags(int from, int to) const;
  // Asserts "(val==FMaskAll) || (val==FMaskExists)" in a block that keeps no
  // flags, and otherwise changes nothing.
  virtual void SetFlags(int from, int to, char val);
  // Releases the block and everything it owns.
  virtual void Destroy() = 0;
  // A deep copy with the same layer numbers that belongs to `owner`, whose two
  // layers must have this block's sizes. The caller owns it.
  virtual TBasicConnections* Clone(TBasicNetwork& owner) const = 0;
  virtual void RemoveFromNode(int node) = 0;
  virtual void RemoveToNode(int node) = 0;
  // Assert "false" in a block that cannot grow.
  virtual void InsertFromNode(int node, double lo, double hi, bool attached);
  virtual void InsertToNode(int node, double lo, double hi, bool attached);

  // The flags of every existing arc in ForEachArc order, in a new array of
  // GetNumWeights(FMaskExists) bytes that the caller releases with delete[].
  char* GetFlagsArray();
  // Hands data[k] to SetFlags of the k-th existing arc in ForEachArc order.
  void SetFlagsArray(const char* data);
  // Freezes every existing arc.
  void FreezeAll();

 protected:
  ~TBasicConnections() = default;  // release with Destroy(); delete does not compile

  int NumFrom() const;  // the source layer's current numNeurons
  int NumTo() const;    // the destination layer's current numNeurons
  // Whether `other` has this block's two layers with the same sizes, so that
  // its block for the pair can be walked in step with this one. The weight
  // blocks assert it before they walk several networks.
  bool MatchesShapeIn(const TBasicNetwork& other) const;
};

struct TDestroyBlock {
  void operator()(TBasicConnections* b) const { b->Destroy(); }
};
using TBlockHolder = std::unique_ptr<TBasicConnections, TDestroyBlock>;

// The block of a pair that is not connected: no arcs, no weights.
class TEmptyConnections final : public virtual TBasicConnections {
 public:
  TEmptyConnections(TBasicNetwork* owner, int from, int to);

  bool IsConnected() const override;
  int GetNumWeights(int selector) override;
  int GetWeights(double* out, int selector) override;
  int SetWeights(const double* in, int selector) override;
  void Randomize(double lo, double hi) override;
  // Asserts "false": there is no weight to point at.
  double* GetWeightPtr(int from, int to) override;
  void AddNetInput(double* net) override;
  bool IsValid(int from, int to) const override;
  void ForEachArcTo(TIterateObj& v, int to, int selector) override;
  void ForEachArcFrom(TIterateObj& v, int from, int selector) override;
  void ForEachArc(TIterateObj& v, int selector) override;
  void ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int selector) override;
  void ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third,
                   int selector) override;
  const char* GetConnectionsNType() const override;
  void Destroy() override;
  TBasicConnections* Clone(TBasicNetwork& owner) const override;
  void RemoveFromNode(int node) override;
  void RemoveToNode(int node) override;
  void InsertFromNode(int node, double lo, double hi, bool attached) override;
  void InsertToNode(int node, double lo, double hi, bool attached) override;

 private:
  ~TEmptyConnections() = default;
};

#endif

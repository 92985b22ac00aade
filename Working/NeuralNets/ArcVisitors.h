#ifndef TESSEL_NEURALNETS_ARCVISITORS_H
#define TESSEL_NEURALNETS_ARCVISITORS_H

// Visitors. A block binds a visitor to its layer pair, then loads each
// selected arc into it and calls Visit(). `weight` points into the block's own
// storage, so a visitor may write through it. A visitor must not insert or
// remove neurons while a block iterates it.

class TBasicNetwork;
class TBasicLayer;
class TBasicConnections;

class TIterateObj {
 public:
  int fromLayer = 0;
  int toLayer = 0;
  int fromNode = 0;
  int toNode = 0;
  TBasicConnections* block = nullptr;
  double* weight = nullptr;
  bool trainable = false;
  TBasicLayer* fromLayerObj = nullptr;
  TBasicLayer* toLayerObj = nullptr;
  double* fromValues = nullptr;
  double* toValues = nullptr;

  virtual ~TIterateObj() = default;
  virtual void Visit() {}

  // `block` is looked up through the source layer's network.
  void Bind(TBasicLayer* fromObj, TBasicLayer* toObj);
  void Bind(TBasicNetwork* net, int from, int to);
};

// Walks the same arcs of two networks of equal shape side by side.
class TIterateObj2 {
 public:
  int fromLayer = 0;
  int toLayer = 0;
  int fromNode = 0;
  int toNode = 0;
  TBasicConnections* block = nullptr;
  TBasicConnections* block2 = nullptr;
  double* weight = nullptr;
  double* weight2 = nullptr;
  bool trainable = false;
  TBasicLayer* fromLayerObj = nullptr;
  TBasicLayer* toLayerObj = nullptr;
  TBasicLayer* fromLayerObj2 = nullptr;
  TBasicLayer* toLayerObj2 = nullptr;
  double* fromValues = nullptr;
  double* toValues = nullptr;
  double* fromValues2 = nullptr;
  double* toValues2 = nullptr;

  TIterateObj2() = default;
  TIterateObj2(TBasicNetwork* net1, TBasicNetwork* net2, int from, int to, int fromN, int toN);
  virtual ~TIterateObj2() = default;
  virtual void Visit() {}

  // Asserts that both blocks are of one kind:
  // "conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType()".
  void Bind(TBasicNetwork* net1, TBasicNetwork* net2, int from, int to);
};

class TIterateObj3 {
 public:
  int fromLayer = 0;
  int toLayer = 0;
  int fromNode = 0;
  int toNode = 0;
  TBasicConnections* block = nullptr;
  TBasicConnections* block2 = nullptr;
  TBasicConnections* block3 = nullptr;
  double* weight = nullptr;
  double* weight2 = nullptr;
  double* weight3 = nullptr;
  bool trainable = false;
  TBasicLayer* fromLayerObj = nullptr;
  TBasicLayer* toLayerObj = nullptr;
  TBasicLayer* fromLayerObj2 = nullptr;
  TBasicLayer* toLayerObj2 = nullptr;
  TBasicLayer* fromLayerObj3 = nullptr;
  TBasicLayer* toLayerObj3 = nullptr;
  double* fromValues = nullptr;
  double* toValues = nullptr;
  double* fromValues2 = nullptr;
  double* toValues2 = nullptr;
  double* fromValues3 = nullptr;
  double* toValues3 = nullptr;

  TIterateObj3() = default;
  TIterateObj3(TBasicNetwork* net1, TBasicNetwork* net2, TBasicNetwork* net3, int from, int to,
               int fromN, int toN);
  virtual ~TIterateObj3() = default;
  virtual void Visit() {}

  // Asserts "conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType()"
  // and "conn1 -> GetConnectionsNType() == conn3 -> GetConnectionsNType()".
  void Bind(TBasicNetwork* net1, TBasicNetwork* net2, TBasicNetwork* net3, int from, int to);
};

class TIterateObjAggregate : public TIterateObj {
 public:
  double sum = 0.0;
  void Visit() override;
};

class TIterateObjGetNumWeights : public TIterateObj {
 public:
  int count = 0;
  void Visit() override;
};

class TIterateObjGetWeights : public TIterateObj {
 public:
  int count = 0;
  double* cursor = nullptr;
  explicit TIterateObjGetWeights(double* out = nullptr) : cursor(out) {}
  void Visit() override;
};

class TIterateObjSetWeights : public TIterateObj {
 public:
  int count = 0;
  const double* cursor = nullptr;
  explicit TIterateObjSetWeights(const double* in = nullptr) : cursor(in) {}
  void Visit() override;
};

// With lo equal to hi every visited weight becomes lo and nothing is drawn;
// otherwise one DrawUniform(lo, hi) per visited arc.
class TIterateObjRandomize : public TIterateObj {
 public:
  double lo = 0.0;
  double hi = 0.0;
  TIterateObjRandomize() = default;
  TIterateObjRandomize(double low, double high) : lo(low), hi(high) {}
  void Visit() override;
};

class TIterateObjGetFlags : public TIterateObj {
 public:
  int count = 0;
  char* buffer;
  explicit TIterateObjGetFlags(char* out) : buffer(out) {}
  void Visit() override;
};

class TIterateObjSetFlags : public TIterateObj {
 public:
  int index = 0;
  const char* data;
  explicit TIterateObjSetFlags(const char* in) : data(in) {}
  void Visit() override;
};

class TIterateObjAllUntrainable : public TIterateObj {
 public:
  void Visit() override;
};

// Counts a neuron's outgoing arcs for PruneNodes.
class TIterateObjPruneNode : public TIterateObj {
 public:
  int count = 0;
  void Visit() override;
};

#endif

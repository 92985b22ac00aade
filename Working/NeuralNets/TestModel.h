#ifndef TESSEL_NEURALNETS_TESTMODEL_H
#define TESSEL_NEURALNETS_TESTMODEL_H

// Small model pieces shared by the tests of the network frame: a plain
// weight block, a recording visitor, a network of simple layers and the
// block fixture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BasicNetwork.h"

inline constexpr char kTestType[] = "Test";

// A weight block written plainly for these tests: destination-major weights
// and a flag byte per arc. It leaves counting, copying, randomizing, net
// input and the flag arrays to the base class, which is what is under test.
class TTestBlock final : public TBasicConnections {
 public:
  std::vector<double> w;
  std::vector<char> m;

  TTestBlock(TBasicNetwork* owner, int from, int to)
      : TBasicConnections(owner, from, to),
        w(static_cast<std::size_t>(NumFrom() * NumTo()), 0.0),
        m(w.size(), FMaskAll) {}

  std::size_t At(int f, int t) const { return static_cast<std::size_t>(t * NumFrom() + f); }
  static bool Selected(char mask, int selector) {
    return selector == FMaskExists ? (mask & FMaskExists) != 0 : (mask & FMaskAll) == FMaskAll;
  }
  void Load(TIterateObj& v, int f, int t) {
    v.fromNode = f;
    v.toNode = t;
    v.weight = &w[At(f, t)];
    v.trainable = (m[At(f, t)] & FMaskTrainable) != 0;
    v.Visit();
  }

  double* GetWeightPtr(int f, int t) override { return &w[At(f, t)]; }
  bool IsValid(int f, int t) const override { return (m[At(f, t)] & FMaskExists) != 0; }
  void Freeze(int f, int t) override { m[At(f, t)] = static_cast<char>(m[At(f, t)] & ~FMaskTrainable); }
  char GetFlags(int f, int t) const override { return m[At(f, t)]; }
  void SetFlags(int f, int t, char val) override { m[At(f, t)] = val; }
  void ForEachArcTo(TIterateObj& v, int t, int selector) override {
    v.Bind(network->layers[fromLayer], network->layers[toLayer]);
    for (int f = 0; f < NumFrom(); ++f)
      if (Selected(m[At(f, t)], selector)) Load(v, f, t);
  }
  void ForEachArcFrom(TIterateObj& v, int f, int selector) override {
    v.Bind(network->layers[fromLayer], network->layers[toLayer]);
    for (int t = 0; t < NumTo(); ++t)
      if (Selected(m[At(f, t)], selector)) Load(v, f, t);
  }
  void ForEachArc(TIterateObj& v, int selector) override {
    v.Bind(network->layers[fromLayer], network->layers[toLayer]);
    for (int t = 0; t < NumTo(); ++t)
      for (int f = 0; f < NumFrom(); ++f)
        if (Selected(m[At(f, t)], selector)) Load(v, f, t);
  }
  void ForEachArc2(TIterateObj2& v, TBasicNetwork& second, int) override {
    v.Bind(network, &second, fromLayer, toLayer);
  }
  void ForEachArc3(TIterateObj3& v, TBasicNetwork& second, TBasicNetwork& third, int) override {
    v.Bind(network, &second, &third, fromLayer, toLayer);
  }
  const char* GetConnectionsNType() const override { return kTestType; }
  void Destroy() override { delete this; }
  TBasicConnections* Clone(TBasicNetwork& owner) const override {
    auto* x = new TTestBlock(&owner, fromLayer, toLayer);
    x->w = w;
    x->m = m;
    return x;
  }
  void RemoveFromNode(int) override {}
  void RemoveToNode(int) override {}

 private:
  ~TTestBlock() = default;
};

template <class Block>
Block* Install(TBasicNetwork& net, int from, int to) {
  net.priv_conns_index[to][from]->Destroy();
  auto* block = new Block(&net, from, to);
  net.priv_conns_index[to][from] = block;
  return block;
}

// Records every visited arc as "f>t " so one string shows order and selection.
class TRecorder : public TIterateObj {
 public:
  std::string seen;
  void Visit() override { seen += std::to_string(fromNode) + ">" + std::to_string(toNode) + " "; }
};

struct NetworkWithSizes {
  TBasicNetwork net;
  explicit NetworkWithSizes(std::vector<int> sizes) : net(static_cast<int>(sizes.size())) {
    for (int i = 0; i < net.numLayers; ++i)
      net.layers[i] = new TSimpleLayer(&net, i, sizes[static_cast<std::size_t>(i)]);
  }
};

class BlockTest : public testing::Test {
 protected:
  NetworkWithSizes built{{2, 2, 3}};
  TBasicNetwork& net = built.net;
  TTestBlock* block = nullptr;

  void SetUp() override {
    block = Install<TTestBlock>(net, 1, 2);
    for (std::size_t k = 0; k < 6; ++k) block->w[k] = 0.5 + static_cast<double>(k);
  }
};

#endif

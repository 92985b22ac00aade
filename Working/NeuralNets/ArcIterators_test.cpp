/*
 * Checks the parts of the arc iterator base classes that need no real walk. TIdleIterator answers
 * the pure virtual methods with fixed values and records what Start receives, which shows how the
 * neuron overload forwards its position. The death checks expect unsupported operations to exit
 * with code 3.
 */
#include "ArcIterators.h"

#include <gtest/gtest.h>

#include "BasicNetwork.h"
#include "TestModel.h"

namespace {

// An iterator that stands nowhere, to reach the base operations.
class TIdleIterator final : public TInAllArcsIterator {
 public:
  using TInAllArcsIterator::TInAllArcsIterator;
  using TInAllArcsIterator::Start;
  int started = -1;
  void Start(int layer, int node) override { started = layer * 100 + node; }
  int GetFromLayer() const override { return -1; }
  int GetToLayer() const override { return -1; }
  int GetFromNode() const override { return -1; }
  int GetToNode() const override { return -1; }
  TBasicNeuron* GetToNeuron() const override { return nullptr; }
  TBasicNeuron* GetFromNeuron() const override { return nullptr; }
  double* GetWeight() const override { return nullptr; }
  bool IsOnArc() const override { return false; }
  bool Next() override { return false; }
  bool Prev() override { return false; }
};

TEST(ArcsIteratorDeathTest, StartFromNeuronAndUnsupportedOperations) {
  NetworkWithSizes built({1, 2, 3});
  TIdleIterator it(&built.net);
  EXPECT_EQ(&built.net, it.network);
  // Layer sizes 1, 2 and 3 put neuron 5 at layer 2, node 2, which the override records as 2 * 100
  // + 2 = 202.
  it.Start(*built.net.GetNeuron(5));
  EXPECT_EQ(202, it.started);
  EXPECT_FALSE(it.HasArc());
  EXPECT_EXIT(it.Unsupported1(), testing::ExitedWithCode(3),
              "Assertion failed: false, file ArcIterators\\.cpp, line ");
  EXPECT_EXIT(it.Unsupported3(), testing::ExitedWithCode(3),
              "Assertion failed: false, file ArcIterators\\.cpp, line ");
}

}  // namespace

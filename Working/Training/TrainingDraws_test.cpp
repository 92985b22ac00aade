#include "TrainingDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Random.h"

namespace {

std::vector<int> Draws(TTrainingDraws draws, int count) {
  std::vector<int> drawn(count);
  for (int& d : drawn) d = draws.Next();
  return drawn;
}

// Without a seed the draws are the process generator's own, one for one, so
// every unseeded run keeps the bytes it always had.
TEST(TrainingDrawsTest, WithoutASeedDrawsFromTheProcessGenerator) {
  TRandom copy(ProcessRandom().State());
  TTrainingDraws draws;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy.Next(), draws.Next());
  const int high = copy.Next(), low = copy.Next();
  EXPECT_EQ(((high << 15) | low) % 1000003, draws.Below(1000003));
  EXPECT_EQ(copy.State(), ProcessRandom().State());
}

// A seeded stream leaves the process generator alone, repeats itself for
// the same seed and stream, and differs for every other one: among them the
// seeds that the process generator could not tell apart (N and N + 2^31)
// and the two streams of one seed.
TEST(TrainingDrawsTest, EachSeedAndStreamHasItsOwnDraws) {
  const std::uint32_t state = ProcessRandom().State();
  const std::vector<int> first = Draws(TTrainingDraws(7), 64);
  EXPECT_EQ(first, Draws(TTrainingDraws(7, TDrawStream::Weights), 64));
  EXPECT_EQ(state, ProcessRandom().State());
  const std::vector<std::vector<int>> others = {
      Draws(TTrainingDraws(7u + 0x80000000u), 64), Draws(TTrainingDraws(7, TDrawStream::RowOrder), 64),
      Draws(TTrainingDraws(8), 64), Draws(TTrainingDraws(0), 64), Draws(TTrainingDraws(4294967295u), 64)};
  for (const std::vector<int>& other : others) EXPECT_NE(first, other);
  for (int d : first) {
    EXPECT_LE(0, d);
    EXPECT_GE(32767, d);
  }
}

// Draws reach both ends of their range, and Below every value below n.
TEST(TrainingDrawsTest, SeededDrawsCoverTheirRange) {
  TTrainingDraws draws(12345);
  int lowest = 32767, highest = 0;
  for (int i = 0; i < 200000; ++i) {
    const int d = draws.Next();
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  EXPECT_EQ(0, lowest);
  EXPECT_EQ(32767, highest);
  std::vector<int> seen(5);
  for (int i = 0; i < 1000; ++i) ++seen.at(draws.Below(5));
  for (int count : seen) EXPECT_LT(100, count);
}

}  // namespace

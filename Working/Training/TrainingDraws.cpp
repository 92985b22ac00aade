/*
 * Draws 15-bit integers from the process generator or from a private 64-bit state, which starts
 * with the stream's number above the seed's 32 bits and advances before each mixing.
 */
#include "TrainingDraws.h"

#include "Random.h"

TTrainingDraws::TTrainingDraws(std::optional<std::uint32_t> seed, TDrawStream stream)
    : seeded_(seed.has_value()),
      state_(seed ? (static_cast<std::uint64_t>(stream) << 32) | *seed : 0) {}

int TTrainingDraws::Next() {
  if (!seeded_) return ProcessRandom().Next();
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<int>(z >> 49);  // the top 15 bits
}

int TTrainingDraws::Below(int n) {
  // Separate statements fix the order: the first draw is the high half.
  const unsigned high = static_cast<unsigned>(Next());
  const unsigned low = static_cast<unsigned>(Next());
  return static_cast<int>(((high << 15) | low) % static_cast<unsigned>(n));
}

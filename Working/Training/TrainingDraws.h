#ifndef TESSEL_TRAINING_TRAININGDRAWS_H
#define TESSEL_TRAINING_TRAININGDRAWS_H

#include <cstdint>
#include <optional>

// Where a training's random choices come from: the first weights of a
// random initialisation and the order of online training's rows.
//
// Without a seed they are the process generator's draws, so that a run
// without one draws what every run has always drawn. With a seed they come
// from a stream of its own, started from the seed and the stream's number
// (the weights one, the row order another, so that the two do not repeat
// each other). The process generator cannot be that stream: its draws never
// see the top bit of its 32-bit state, so the seeds N and N + 2^31 would
// give the same maps. The seeded stream has 64 bits of state (SplitMix64's
// step and mixing), and its draws have the same range, 0 to 32767, so a
// seeded map is drawn as finely as an unseeded one.
enum class TDrawStream : std::uint32_t { Weights = 0, RowOrder = 1 };

class TTrainingDraws {
 public:
  explicit TTrainingDraws(std::optional<std::uint32_t> seed = std::nullopt,
                          TDrawStream stream = TDrawStream::Weights);

  // One draw: an integer from 0 to 32767.
  int Next();
  // An integer in [0, n), n >= 1, from two draws (30 bits), as DrawBelow
  // takes it from the process generator.
  int Below(int n);

 private:
  bool seeded_;
  std::uint64_t state_;
};

#endif

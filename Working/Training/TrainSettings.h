#ifndef TESSEL_TRAINING_TRAINSETTINGS_H
#define TESSEL_TRAINING_TRAINSETTINGS_H

// The checks on the training options, shared by every caller that takes
// them (TesselTrain's command line, the Python module, the C++ API), so that
// each refuses the same values with the same reasons and only names the
// option in its own words: "--radius-end" on a command line, "radius_end"
// in Python.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TrainOptions.h"

// In the order CheckTrainSettings checks them.
enum class TTrainSetting {
  Init,
  Training,
  Neighbourhood,
  Grid,
  RadiusStart,
  RadiusEnd,
  Epochs,
  Rate,
  RateDecay,
  Threads,
  Topology,
  Toroidal,
  Seed,
};

// A value as a caller was given it, with its text as the caller shows it in
// a message ("'0x3'", "'-1'"): the caller's own spelling, so that a command
// line's message quotes what the user typed.
template <class T>
struct TGiven {
  T value{};
  std::string text;
};

// What a caller was given; an option left out is empty.
struct TTrainSettings {
  std::optional<TGiven<std::vector<long long>>> grid;  // sizes, the last varying fastest
  std::optional<TGiven<std::string>> topology;         // "rectangular" or "hexagonal"
  std::optional<TGiven<bool>> toroidal;
  std::optional<TGiven<std::string>> init;             // "linear" or "random"
  std::optional<TGiven<std::string>> training;         // "batch" or "online"
  std::optional<TGiven<std::string>> neighbourhood;    // "gaussian" or "bubble"
  std::optional<TGiven<double>> radiusStart;
  std::optional<TGiven<double>> radiusEnd;
  std::optional<TGiven<long long>> epochs;
  std::optional<TGiven<double>> rate;
  std::optional<TGiven<std::string>> rateDecay;  // "linear" or "inverse"
  std::optional<TGiven<long long>> threads;      // left out: DefaultThreads()
  std::optional<TGiven<long long>> seed;         // left out: the process generator's draws
};

// How a caller names an option in its messages: alone ("--grid", "grid")
// and set to a value ("--init random", "init=\"random\"").
class TSettingNames {
 public:
  virtual ~TSettingNames() = default;
  virtual std::string Name(TTrainSetting setting) const = 0;
  virtual std::string Set(TTrainSetting setting, const std::string& value) const = 0;
};

// TesselTrain's spelling: "--radius-end", "--init random".
const TSettingNames& CommandLineNames();

// An option that cannot be used: which one, and the whole message in the
// caller's words ("--epochs: '0' is not a whole number from 1 to 1000000").
struct TSettingError {
  TTrainSetting setting;
  std::string message;
};

// Each option on its own, as a command line reads them in turn; throw
// TSettingError.
std::vector<int> CheckGrid(const TGiven<std::vector<long long>>& grid, const TSettingNames& names);
TGridShape CheckTopology(const TGiven<std::string>& topology, const TSettingNames& names);
TInit CheckInit(const TGiven<std::string>& init, const TSettingNames& names);
TTraining CheckTraining(const TGiven<std::string>& training, const TSettingNames& names);
TNeighbourhood CheckNeighbourhood(const TGiven<std::string>& kind, const TSettingNames& names);
double CheckRadius(TTrainSetting which, const TGiven<double>& radius, const TSettingNames& names);
int CheckEpochs(const TGiven<long long>& epochs, const TSettingNames& names);
double CheckRate(const TGiven<double>& rate, const TSettingNames& names);
TRateDecay CheckRateDecay(const TGiven<std::string>& decay, const TSettingNames& names);
int CheckThreads(const TGiven<long long>& threads, const TSettingNames& names);
// A whole number from 0 to 2^32 - 1 (kMaxSeed).
std::uint32_t CheckSeed(const TGiven<long long>& seed, const TSettingNames& names);
constexpr long long kMaxSeed = 4294967295LL;

// The options against each other, once each is checked: a rate or its decay
// given (`rateGiven`, `decayGiven`) without online training, an end radius
// above the start, a topology the grid given cannot hold (TopologyFault's
// reason, refused as Topology for a hexagonal grid of other than two
// dimensions, as Toroidal for a hexagonal torus of odd rows). Throws
// TSettingError.
void CheckCombination(const TTrainOptions& options, bool rateGiven, bool decayGiven,
                      const TSettingNames& names);

// The whole set: every option on its own in the order of TTrainSetting, the
// threads from DefaultThreads() when left out (a bad TESSEL_THREADS is
// refused as Threads), then CheckCombination. Throws TSettingError.
TTrainOptions CheckTrainSettings(const TTrainSettings& settings, const TSettingNames& names);

#endif

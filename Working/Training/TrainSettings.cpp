/*
 * Turns training settings, each a value kept with the text it was written as, into TTrainOptions,
 * or throws a TSettingError for the first one found wrong. CheckTrainSettings runs the check of
 * each setting that is present and then CheckCombination, which needs the finished options to
 * compare settings with each other. The checks take the names of settings from the TSettingNames
 * passed in, so the rules stay the same however a caller spells its settings; CommandLineNames
 * supplies the "--" spelling. A setting that is absent keeps its default or stays empty, except
 * the thread count, which comes from DefaultThreads.
 */
#include "TrainSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "Filer.h"
#include "NewMap.h"
#include "ThreadCount.h"

namespace {

constexpr int kMaxEpochs = 1000000;

// A grid size of more digits than this was not a size a user meant; it is
// refused as text that is not a grid, as a command line's parser refuses it.
constexpr long long kLongestWhole = 999999999999LL;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// "%g" drops trailing zeros and keeps six significant digits, so a radius of 3.0 reads "3" in a
// message. Its longest results are far shorter than the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The setting travels beside the message, so a catcher can tell which one is at fault without
// reading the text. Being noreturn, it lets Choice end without a return value.
[[noreturn]] void Refuse(TTrainSetting setting, std::string message) {
  throw TSettingError{setting, std::move(message)};
}

// "NAME: 'TEXT'" with which every refusal of one value starts.
std::string Head(TTrainSetting setting, const std::string& text, const TSettingNames& names) {
  return names.Name(setting) + ": " + Quoted(text);
}

// Looks the value up by exact comparison, so case matters: "Batch" gives "'Batch' is not one of
// batch, online". The list for the message is gathered during the search, in the order of
// `choices`, and is complete by the time no choice has matched.
template <class T>
T Choice(TTrainSetting setting, const TGiven<std::string>& given, const TSettingNames& names,
         std::initializer_list<std::pair<const char*, T>> choices) {
  std::string list;
  for (const auto& choice : choices) {
    if (given.value == choice.first) return choice.second;
    list += list.empty() ? "" : ", ";
    list += choice.first;
  }
  Refuse(setting, Head(setting, given.text, names) + " is not one of " + list);
}

// The range is tested in long long before the value is narrowed. Cast first, 4294967297 would
// typically become 1 and pass.
int Count(TTrainSetting setting, const TGiven<long long>& given, int limit, const TSettingNames& names) {
  if (given.value < 1 || given.value > limit)
    Refuse(setting, Head(setting, given.text, names) + " is not a whole number from 1 to " +
                        std::to_string(limit));
  return static_cast<int>(given.value);
}

// Spells settings as the options of a command line; a new TTrainSetting needs its case here, or
// its messages would start with an empty name.
class TCommandLineNames : public TSettingNames {
 public:
  std::string Name(TTrainSetting setting) const override {
    switch (setting) {
      case TTrainSetting::Init: return "--init";
      case TTrainSetting::Training: return "--training";
      case TTrainSetting::Neighbourhood: return "--neighbourhood";
      case TTrainSetting::Grid: return "--grid";
      case TTrainSetting::Topology: return "--topology";
      case TTrainSetting::Toroidal: return "--toroidal";
      case TTrainSetting::RadiusStart: return "--radius-start";
      case TTrainSetting::RadiusEnd: return "--radius-end";
      case TTrainSetting::Epochs: return "--epochs";
      case TTrainSetting::Rate: return "--rate";
      case TTrainSetting::RateDecay: return "--rate-decay";
      case TTrainSetting::Threads: return "--threads";
      case TTrainSetting::Seed: return "--seed";
    }
    return "";
  }
  // Gives the form with the value as the next argument, such as "--training online".
  std::string Set(TTrainSetting setting, const std::string& value) const override {
    return Name(setting) + " " + value;
  }
};

}  // namespace

// The object is built on the first call and lives until the program ends, so callers may keep the
// reference.
const TSettingNames& CommandLineNames() {
  static const TCommandLineNames names;
  return names;
}

// An empty list stands for text that is not a grid at all. The checks run from the form of each
// size to the total of units and then the number of dimensions, and the first that fails decides
// the message.
std::vector<int> CheckGrid(const TGiven<std::vector<long long>>& grid, const TSettingNames& names) {
  const std::string head = Head(TTrainSetting::Grid, grid.text, names);
  if (grid.value.empty())
    Refuse(TTrainSetting::Grid, head + " is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4");
  std::vector<int> sizes;
  long long units = 1;
  for (long long size : grid.value) {
    if (size < 0 || size > kLongestWhole)
      Refuse(TTrainSetting::Grid, head + " is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4");
    if (size < 1) Refuse(TTrainSetting::Grid, head + ": every size must be at least 1");
    // Capped as it goes, so that no product overflows.
    units = std::min(units * std::min<long long>(size, kMaxUnits + 1LL), kMaxUnits + 1LL);
    // The cap makes the cast to int fit. A size that it changes has already pushed `units` over
    // the limit, so a shortened size is never returned: 5000000 gives units of 1000001, which the
    // check below refuses.
    sizes.push_back(static_cast<int>(std::min<long long>(size, kMaxUnits)));
  }
  if (units > kMaxUnits)
    Refuse(TTrainSetting::Grid, head + " has more than " + std::to_string(kMaxUnits) + " units");
  // Tessel reads no map of more dimensions than this.
  if (sizes.size() > static_cast<std::size_t>(FileTools::kMaxGridDimensions))
    Refuse(TTrainSetting::Grid, head + " has more than " + std::to_string(FileTools::kMaxGridDimensions) +
                                    " dimensions");
  return sizes;
}

TGridShape CheckTopology(const TGiven<std::string>& topology, const TSettingNames& names) {
  return Choice(TTrainSetting::Topology, topology, names,
                {std::pair{"rectangular", TGridShape::Rectangular}, std::pair{"hexagonal", TGridShape::Hexagonal}});
}

TInit CheckInit(const TGiven<std::string>& init, const TSettingNames& names) {
  return Choice(TTrainSetting::Init, init, names,
                {std::pair{"linear", TInit::Linear}, std::pair{"random", TInit::Random}});
}

TTraining CheckTraining(const TGiven<std::string>& training, const TSettingNames& names) {
  return Choice(TTrainSetting::Training, training, names,
                {std::pair{"batch", TTraining::Batch}, std::pair{"online", TTraining::Online}});
}

TNeighbourhood CheckNeighbourhood(const TGiven<std::string>& kind, const TSettingNames& names) {
  return Choice(TTrainSetting::Neighbourhood, kind, names,
                {std::pair{"gaussian", TNeighbourhood::Gaussian}, std::pair{"bubble", TNeighbourhood::Bubble}});
}

// `which` tells whether the start or the end radius is named in the message. Zero is allowed and
// leaves the winner alone in its neighbourhood; infinity and NaN are refused.
double CheckRadius(TTrainSetting which, const TGiven<double>& radius, const TSettingNames& names) {
  if (!std::isfinite(radius.value) || radius.value < 0.0)
    Refuse(which, Head(which, radius.text, names) + " is not a number of at least 0");
  return radius.value;
}

int CheckEpochs(const TGiven<long long>& epochs, const TSettingNames& names) {
  return Count(TTrainSetting::Epochs, epochs, kMaxEpochs, names);
}

// The accepted range is written out and negated, so whatever fails to meet it is refused. A rate
// of 1 passes and 0 does not.
double CheckRate(const TGiven<double>& rate, const TSettingNames& names) {
  if (!(std::isfinite(rate.value) && rate.value > 0.0 && rate.value <= 1.0))
    Refuse(TTrainSetting::Rate, Head(TTrainSetting::Rate, rate.text, names) +
                                    " is not a number above 0 and at most 1");
  return rate.value;
}

TRateDecay CheckRateDecay(const TGiven<std::string>& decay, const TSettingNames& names) {
  return Choice(TTrainSetting::RateDecay, decay, names,
                {std::pair{"linear", TRateDecay::Linear}, std::pair{"inverse", TRateDecay::Inverse}});
}

int CheckThreads(const TGiven<long long>& threads, const TSettingNames& names) {
  return Count(TTrainSetting::Threads, threads, kMaxThreads, names);
}

// The value arrives as a signed 64-bit number, so both -1 and 4294967296 are still visible as out
// of range here; after the cast they would wrap to valid seeds.
std::uint32_t CheckSeed(const TGiven<long long>& seed, const TSettingNames& names) {
  if (seed.value < 0 || seed.value > kMaxSeed)
    Refuse(TTrainSetting::Seed, Head(TTrainSetting::Seed, seed.text, names) +
                                    " is not a whole number from 0 to " + std::to_string(kMaxSeed));
  return static_cast<std::uint32_t>(seed.value);
}

// The two flags are needed because `o` holds a rate and a decay even when none was given: a rate
// of 0.5 may be the default or the user's. When both were given with batch training, the message
// names the rate.
void CheckCombination(const TTrainOptions& o, bool rateGiven, bool decayGiven, const TSettingNames& names) {
  if (o.training == TTraining::Batch && (rateGiven || decayGiven)) {
    const TTrainSetting given = rateGiven ? TTrainSetting::Rate : TTrainSetting::RateDecay;
    Refuse(given, names.Name(given) + " applies to online training only (" +
                      names.Set(TTrainSetting::Training, "online") + ")");
  }
  // Equal radii pass. With just one of them given there is nothing to compare, as CompleteOptions
  // later fits the other to it: an end of 2 raises a default start of 1 to 2.
  if (o.radiusStart && o.radiusEnd && *o.radiusEnd > *o.radiusStart)
    Refuse(TTrainSetting::RadiusEnd, names.Name(TTrainSetting::RadiusEnd) + " " + Number(*o.radiusEnd) +
                                         " is above " + names.Name(TTrainSetting::RadiusStart) + " " +
                                         Number(*o.radiusStart) + "; the radius shrinks");
  // Without a grid the fault is ignored, because DefaultGrid later picks two dimensions, and an
  // even number of rows for a hexagonal torus.
  const std::string fault = TopologyFault(o.topology, o.grid);
  if (!o.grid.empty() && !fault.empty()) {
    // The options hold the sizes but not the text they came from, so the grid is spelled again
    // from them.
    std::string grid;
    for (int size : o.grid) grid += (grid.empty() ? "" : "x") + std::to_string(size);
    // A hexagonal grid that has not two dimensions is the shape's fault, as with 4x4x4. With two
    // dimensions the shape itself fits and the wrap is to blame, as with the five rows of 5x4, so
    // the message starts with the toroidal setting.
    const TTrainSetting at = o.grid.size() != 2 ? TTrainSetting::Topology : TTrainSetting::Toroidal;
    const std::string hexagonal = names.Set(TTrainSetting::Topology, "hexagonal");
    Refuse(at, (at == TTrainSetting::Topology ? hexagonal : names.Name(at) + " with " + hexagonal) +
                   " cannot lie on " + names.Name(TTrainSetting::Grid) + " " + Quoted(grid) + ": " + fault);
  }
}

// When several settings are wrong, the order of these lines decides which one is reported. Errors
// in a single value come before errors of combination.
TTrainOptions CheckTrainSettings(const TTrainSettings& s, const TSettingNames& names) {
  TTrainOptions o;
  if (s.init) o.init = CheckInit(*s.init, names);
  if (s.training) o.training = CheckTraining(*s.training, names);
  if (s.neighbourhood) o.neighbourhood = CheckNeighbourhood(*s.neighbourhood, names);
  if (s.grid) o.grid = CheckGrid(*s.grid, names);
  if (s.radiusStart) o.radiusStart = CheckRadius(TTrainSetting::RadiusStart, *s.radiusStart, names);
  if (s.radiusEnd) o.radiusEnd = CheckRadius(TTrainSetting::RadiusEnd, *s.radiusEnd, names);
  if (s.epochs) o.epochs = CheckEpochs(*s.epochs, names);
  if (s.rate) o.rate = CheckRate(*s.rate, names);
  if (s.rateDecay) o.decay = CheckRateDecay(*s.rateDecay, names);
  // A given count is used without asking DefaultThreads, so a bad TESSEL_THREADS does not matter
  // then.
  if (s.threads) {
    o.threads = CheckThreads(*s.threads, names);
  } else if (!DefaultThreads(o.threads)) {
    // Read again just to quote it in the message; the null test keeps std::string from being built
    // from a null pointer.
    const char* setting = std::getenv("TESSEL_THREADS");
    Refuse(TTrainSetting::Threads, "TESSEL_THREADS must be a positive whole number, not \"" +
                                       std::string(setting != nullptr ? setting : "") + "\"");
  }
  if (s.topology) o.topology.shape = CheckTopology(*s.topology, names);
  // A yes or no has no range to check; whether the grid can wrap is left to CheckCombination.
  if (s.toroidal) o.topology.toroidal = s.toroidal->value;
  if (s.seed) o.seed = CheckSeed(*s.seed, names);
  // Comes last, since it compares the training, radii, grid and topology set above.
  CheckCombination(o, s.rate.has_value(), s.rateDecay.has_value(), names);
  return o;
}

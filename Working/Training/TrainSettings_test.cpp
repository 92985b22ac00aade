/*
 * Feeds sets of training options through CheckTrainSettings and compares either the refusal or the
 * accepted TTrainOptions with what is expected. Each table case starts from With, which supplies a
 * base set with the thread count filled in, and ends in RefusalOf, which turns the thrown
 * TSettingError into a value that can be compared. The table runs under two spellings, the command
 * line's and TFieldNames', so a message that ignores the caller's names shows up as a difference.
 * The last test changes TESSEL_THREADS for the whole process and puts it back at the end.
 */
#include "TrainSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// A second spelling, as a caller other than the command line names options.
class TFieldNames : public TSettingNames {
 public:
  // The number is the enumerator's position in TTrainSetting, so Grid reads field3 and Topology
  // field10. Moving an enumerator, or inserting one before others, shifts the texts expected in
  // the table below.
  std::string Name(TTrainSetting setting) const override {
    return "field" + std::to_string(static_cast<int>(setting));
  }
  std::string Set(TTrainSetting setting, const std::string& value) const override {
    return Name(setting) + "=" + value;
  }
};

// The message, and which option it blames; "" when nothing is refused.
struct TRefusal {
  // An accepted set leaves Init here too, so the setting means something only when the message is
  // not empty.
  TTrainSetting setting = TTrainSetting::Init;
  std::string message;
};

TRefusal RefusalOf(const TTrainSettings& settings, const TSettingNames& names) {
  try {
    // Only TSettingError becomes a refusal; an exception of another type leaves this function and
    // fails the test.
    CheckTrainSettings(settings, names);
  } catch (const TSettingError& e) {
    return {e.setting, e.message};
  }
  return {};
}

TTrainSettings With(const std::function<void(TTrainSettings&)>& set) {
  TTrainSettings settings;
  // Filled in before `set` runs, so that a case does not fall back on DefaultThreads(), yet the
  // case on thread counts can still replace it with 1025.
  settings.threads = {1, "1"};
  set(settings);
  return settings;
}

// Each caller gets the same refusal, the option named in its own words.
TEST(TrainSettingsTest, RefusesTheSameValuesForEveryCallerInItsOwnWords) {
  using S = TTrainSetting;
  // Several values sit just past a limit: 1000x1001 makes 1001000 units against 1000000, 65 sizes
  // of 1 exceed the 64 dimensions while making a single unit, and 1000001 and 1025 are one above
  // the greatest epochs and threads.
  const struct {
    TTrainSettings settings;
    S blamed;
    std::string commandLine;  // the message under CommandLineNames
    std::string fields;       // under TFieldNames
  } cases[] = {
      {With([](TTrainSettings& s) { s.grid = {{0, 3}, "0x3"}; }), S::Grid,
       "--grid: '0x3': every size must be at least 1", "field3: '0x3': every size must be at least 1"},
      {With([](TTrainSettings& s) { s.grid = {{-1, 3}, "-1x3"}; }), S::Grid,
       "--grid: '-1x3' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4",
       "field3: '-1x3' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4"},
      {With([](TTrainSettings& s) { s.grid = {{}, "none"}; }), S::Grid,
       "--grid: 'none' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4",
       "field3: 'none' is not a grid; give sizes joined by 'x', such as 10x8 or 6x6x4"},
      {With([](TTrainSettings& s) { s.grid = {{1000, 1001}, "1000x1001"}; }), S::Grid,
       "--grid: '1000x1001' has more than 1000000 units", "field3: '1000x1001' has more than 1000000 units"},
      {With([](TTrainSettings& s) { s.grid = {std::vector<long long>(65, 1), "ones"}; }), S::Grid,
       "--grid: 'ones' has more than 64 dimensions", "field3: 'ones' has more than 64 dimensions"},
      {With([](TTrainSettings& s) { s.init = {"pca", "pca"}; }), S::Init,
       "--init: 'pca' is not one of linear, random", "field0: 'pca' is not one of linear, random"},
      {With([](TTrainSettings& s) { s.radiusStart = {-0.5, "-0.5"}; }), S::RadiusStart,
       "--radius-start: '-0.5' is not a number of at least 0", "field4: '-0.5' is not a number of at least 0"},
      {With([](TTrainSettings& s) { s.radiusEnd = {std::nan(""), "nan"}; }), S::RadiusEnd,
       "--radius-end: 'nan' is not a number of at least 0", "field5: 'nan' is not a number of at least 0"},
      {With([](TTrainSettings& s) { s.epochs = {1000001, "1000001"}; }), S::Epochs,
       "--epochs: '1000001' is not a whole number from 1 to 1000000",
       "field6: '1000001' is not a whole number from 1 to 1000000"},
      {With([](TTrainSettings& s) {
         // Online training is given so that the rate's range is the only thing wrong; without it
         // the rate would also break the rule in CheckCombination.
         s.training = {"online", "online"};
         s.rate = {1.5, "1.5"};
       }),
       S::Rate, "--rate: '1.5' is not a number above 0 and at most 1",
       "field7: '1.5' is not a number above 0 and at most 1"},
      {With([](TTrainSettings& s) { s.threads = {1025, "1025"}; }), S::Threads,
       "--threads: '1025' is not a whole number from 1 to 1024",
       "field9: '1025' is not a whole number from 1 to 1024"},
      // The options against each other.
      {With([](TTrainSettings& s) { s.rateDecay = {"linear", "linear"}; }), S::RateDecay,
       "--rate-decay applies to online training only (--training online)",
       "field8 applies to online training only (field1=online)"},
      {With([](TTrainSettings& s) {
         // The end radius is given as '2.50' but the message says 2.5, and 1.0 appears as 1: this
         // refusal prints the checked numbers, not the caller's text.
         s.radiusStart = {1.0, "1.0"};
         s.radiusEnd = {2.5, "2.50"};
       }),
       S::RadiusEnd, "--radius-end 2.5 is above --radius-start 1; the radius shrinks",
       "field5 2.5 is above field4 1; the radius shrinks"},
      {With([](TTrainSettings& s) { s.topology = {"hex", "hex"}; }), S::Topology,
       "--topology: 'hex' is not one of rectangular, hexagonal",
       "field10: 'hex' is not one of rectangular, hexagonal"},
      {With([](TTrainSettings& s) {
         // Both options pass on their own; only together are they refused, and the blame goes to
         // the topology rather than the grid.
         s.topology = {"hexagonal", "hexagonal"};
         s.grid = {{3, 3, 3}, "3x3x3"};
       }),
       S::Topology,
       "--topology hexagonal cannot lie on --grid '3x3x3': a hexagonal grid has two dimensions, not 3",
       "field10=hexagonal cannot lie on field3 '3x3x3': a hexagonal grid has two dimensions, not 3"},
      {With([](TTrainSettings& s) {
         // The first size counts the rows, so 7x4 has seven, an odd number, while its two
         // dimensions satisfy the rule of the case before.
         s.topology = {"hexagonal", "hexagonal"};
         s.toroidal = {true, "true"};
         s.grid = {{7, 4}, "7x4"};
       }),
       S::Toroidal,
       "--toroidal with --topology hexagonal cannot lie on --grid '7x4': a hexagonal torus needs an even "
       "number of rows, so that the rows meet across the wrap as they do inside, not 7",
       "field11 with field10=hexagonal cannot lie on field3 '7x4': a hexagonal torus needs an even "
       "number of rows, so that the rows meet across the wrap as they do inside, not 7"},
      // The first option in the checks' order is the one blamed.
      {With([](TTrainSettings& s) {
         // Epochs is assigned first, yet Init comes earlier in TTrainSetting, so the order of
         // assignment plays no part.
         s.epochs = {0, "0"};
         s.init = {"", ""};
       }),
       S::Init, "--init: '' is not one of linear, random", "field0: '' is not one of linear, random"},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, as all cases share the checks below.
    SCOPED_TRACE(c.commandLine);
    const TRefusal ours = RefusalOf(c.settings, CommandLineNames());
    EXPECT_EQ(c.commandLine, ours.message);
    EXPECT_EQ(c.blamed, ours.setting);
    const TRefusal theirs = RefusalOf(c.settings, TFieldNames());
    EXPECT_EQ(c.fields, theirs.message);
    EXPECT_EQ(c.blamed, theirs.setting);
  }
}

// The set has to pass CheckCombination as well: online training admits the rate and its decay, the
// end radius 0 lies below 3, and ten rows are even, as a hexagonal torus needs.
TEST(TrainSettingsTest, GivesTheOptionsTheValuesStandFor) {
  const TTrainOptions o = CheckTrainSettings(With([](TTrainSettings& s) {
                                               s.grid = {{10, 8}, "10x8"};
                                               s.init = {"random", "random"};
                                               s.training = {"online", "online"};
                                               s.neighbourhood = {"bubble", "bubble"};
                                               s.radiusStart = {3.0, "3"};
                                               s.radiusEnd = {0.0, "0"};
                                               s.epochs = {7, "7"};
                                               s.rate = {0.25, "0.25"};
                                               s.rateDecay = {"linear", "linear"};
                                               s.threads = {3, "3"};
                                               s.topology = {"hexagonal", "hexagonal"};
                                               s.toroidal = {true, "true"};
                                             }),
                                             CommandLineNames());
  EXPECT_EQ((std::vector<int>{10, 8}), o.grid);
  EXPECT_EQ(TInit::Random, o.init);
  EXPECT_EQ(TTraining::Online, o.training);
  EXPECT_EQ(TNeighbourhood::Bubble, o.neighbourhood);
  EXPECT_EQ(3.0, *o.radiusStart);
  EXPECT_EQ(0.0, *o.radiusEnd);
  EXPECT_EQ(7, *o.epochs);
  EXPECT_EQ(0.25, o.rate);
  EXPECT_EQ(TRateDecay::Linear, o.decay);
  EXPECT_EQ(3, o.threads);
  EXPECT_EQ((TTopology{TGridShape::Hexagonal, true}), o.topology);

  // Left out: the defaults, chosen later from the data.
  const TTrainOptions open = CheckTrainSettings(With([](TTrainSettings&) {}), CommandLineNames());
  // An empty grid and empty optionals mark what was left out, which keeps it distinct from a given
  // value such as the end radius 0 above.
  EXPECT_TRUE(open.grid.empty());
  EXPECT_FALSE(open.radiusStart || open.radiusEnd || open.epochs);
  EXPECT_TRUE(open.topology.Plain());
}

// Threads left out come from TESSEL_THREADS, whose bad value is refused as
// the threads' fault by every caller alike.
TEST(TrainSettingsTest, ThreadsLeftOutFollowTesselThreads) {
  const char* saved = std::getenv("TESSEL_THREADS");
  // Copied before the first setenv, which may overwrite or free the storage getenv's pointer
  // refers to. Afterwards `saved` only tells whether the variable existed.
  const std::string before = saved != nullptr ? saved : "";
  setenv("TESSEL_THREADS", "2", 1);
  // Empty settings are passed rather than With's, whose preset count would take the place of the
  // variable. The check is an upper bound, so fewer than 2 threads pass too.
  EXPECT_LE(CheckTrainSettings({}, CommandLineNames()).threads, 2);
  setenv("TESSEL_THREADS", "two", 1);
  const TRefusal refusal = RefusalOf({}, TFieldNames());
  EXPECT_EQ(TTrainSetting::Threads, refusal.setting);
  // The message names the variable and not field9, since the bad value came from no option of the
  // caller's.
  EXPECT_EQ("TESSEL_THREADS must be a positive whole number, not \"two\"", refusal.message);
  // A variable that was unset is removed again, because an empty value would be a different state
  // for later tests in this process.
  if (saved != nullptr)
    setenv("TESSEL_THREADS", before.c_str(), 1);
  else
    unsetenv("TESSEL_THREADS");
}

}  // namespace

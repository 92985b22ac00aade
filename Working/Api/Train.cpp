/*
 * Trains a map from the caller's rows and options. Train makes a block of the rows, SettingsOf
 * turns the options into settings that pair a value with its text, and TrainArrayMap does the work
 * inside Translated. TFieldNames goes along so that refusals speak of the struct's fields, and
 * MapAccess wraps the result as a Map.
 */
#include <tessel/Train.h>

#include <cctype>
#include <cstdio>
#include <string>

#include <tessel/Error.h>

#include "Bridge.h"
#include "TrainSettings.h"

namespace tessel {
namespace {

// The options as TrainOptions names them: "radiusStart", and a choice as the
// enumerator a caller writes, "training = Training::Online".
class TFieldNames : public TSettingNames {
 public:
  std::string Name(TTrainSetting setting) const override {
    switch (setting) {
      case TTrainSetting::Init: return "init";
      case TTrainSetting::Training: return "training";
      case TTrainSetting::Neighbourhood: return "neighbourhood";
      case TTrainSetting::Grid: return "grid";
      case TTrainSetting::RadiusStart: return "radiusStart";
      case TTrainSetting::RadiusEnd: return "radiusEnd";
      case TTrainSetting::Epochs: return "epochs";
      case TTrainSetting::Rate: return "rate";
      case TTrainSetting::RateDecay: return "rateDecay";
      case TTrainSetting::Threads: return "threads";
      case TTrainSetting::Topology: return "topology";
      case TTrainSetting::Toroidal: return "toroidal";
      case TTrainSetting::Seed: return "seed";
    }
    // Reached by a value outside the cases above; without a default case, compilers can warn about
    // a setting that has no name here.
    return "";
  }
  // Gives the setting as an assignment in code: Training with "online" becomes "training =
  // Training::Online", while a setting that is no choice, such as Epochs with "7", becomes "epochs
  // = 7".
  std::string Set(TTrainSetting setting, const std::string& value) const override {
    const char* type = nullptr;
    switch (setting) {
      case TTrainSetting::Init: type = "Init"; break;
      case TTrainSetting::Training: type = "Training"; break;
      case TTrainSetting::Neighbourhood: type = "Neighbourhood"; break;
      case TTrainSetting::RateDecay: type = "RateDecay"; break;
      case TTrainSetting::Topology: type = "Topology"; break;
      default: return Name(setting) + " = " + value;
    }
    std::string enumerator = value;
    // The cast matters, as std::toupper is undefined for a negative char. The check keeps an empty
    // value from being indexed.
    if (!enumerator.empty())
      enumerator[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(enumerator[0])));
    return Name(setting) + " = " + type + "::" + enumerator;
  }
};

std::string Real(double value) {
  // The longest result, such as -1.7976931348623157e+308, takes 24 characters and the closing
  // null, so 40 are enough.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);  // reads back to the same double
  return text;
}

// For a choice, the value and the text shown in messages are the same word.
TGiven<std::string> Choice(const char* name) { return {name, name}; }

// Every choice is given, as the struct always holds one, except the rate's
// decay at its default: given, it would be refused for batch training.
TTrainSettings SettingsOf(const TrainOptions& options) {
  TTrainSettings settings;
  settings.init = Choice(options.init == Init::Random ? "random" : "linear");
  settings.training = Choice(options.training == Training::Online ? "online" : "batch");
  settings.neighbourhood =
      Choice(options.neighbourhood == Neighbourhood::Bubble ? "bubble" : "gaussian");
  if (options.rateDecay == RateDecay::Linear) settings.rateDecay = Choice("linear");
  settings.topology = Choice(options.topology == Topology::Hexagonal ? "hexagonal" : "rectangular");
  settings.toroidal = {{options.toroidal, options.toroidal ? "true" : "false"}};
  // An empty grid stays unset, which leaves the size to the training. Otherwise the sizes are kept
  // as numbers and also joined as text for messages, so {5, 4, 2} reads "5x4x2".
  if (!options.grid.empty()) {
    TGiven<std::vector<long long>> grid;
    for (int size : options.grid) {
      grid.value.push_back(size);
      grid.text += (grid.text.empty() ? "" : "x") + std::to_string(size);
    }
    settings.grid = grid;
  }
  // An optional field that holds nothing stays unset, so the training can tell a value left out
  // from one given, even if the two are equal.
  if (options.radiusStart) settings.radiusStart = {{*options.radiusStart, Real(*options.radiusStart)}};
  if (options.radiusEnd) settings.radiusEnd = {{*options.radiusEnd, Real(*options.radiusEnd)}};
  if (options.epochs) settings.epochs = {{*options.epochs, std::to_string(*options.epochs)}};
  if (options.rate) settings.rate = {{*options.rate, Real(*options.rate)}};
  // Zero means the default and is not passed on; a negative count is, so that the training refuses
  // it with its own message.
  if (options.threads != 0) settings.threads = {{options.threads, std::to_string(options.threads)}};
  return settings;
}

}  // namespace

Map Train(Rows rows, const TrainOptions& options) {
  const TRowBlock block = BlockOf(rows);
  const TTrainSettings settings = SettingsOf(options);
  static const TFieldNames names;
  return MapAccess::Make(Translated([&] { return TrainArrayMap(block, settings, names); }));
}

}  // namespace tessel

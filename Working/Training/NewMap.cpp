/*
 * Prepares a self-organizing map, trains it and writes it out, turning the failures it foresees
 * into a TUsageError whose text can be shown as it stands. A new map goes through StartNewMap,
 * which settles the options before it builds and initialises the network; an existing one goes
 * through ContinueMap, which checks it against the data instead. Both hand back a TTrainedMap
 * holding the network and its completed options, which TrainStartedMap needs, and the trained
 * network then goes to SaveTrainedMap.
 */
#include "NewMap.h"

#include "BatchTraining.h"
#include "Codebook.h"
#include "Exception.h"
#include "Filer.h"
#include "MapStart.h"
#include "OnlineTraining.h"
#include "OutputFile.h"

namespace {

[[noreturn]] void Refuse(std::string message) { throw TUsageError{std::move(message)}; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string GridText(const std::vector<int>& grid) {
  std::string text;
  for (int size : grid) text += (text.empty() ? "" : "x") + std::to_string(size);
  return text;
}

// The principal axes, when the default grid or the linear initialisation
// needs them; an empty set otherwise.
TPrincipalAxes AxesFor(const TTrainOptions& given, const TTrainingSet& set, const TSettingNames& names) {
  // With the grid {5, 4} and random initialisation nothing asks for the axes; with no grid, or
  // with a linear start, they are worked out even if the other is settled.
  if (!given.grid.empty() && given.init != TInit::Linear) return {};
  if (set.Inputs() > kMaxAxesInputs)
    Refuse("the default grid and " + names.Set(TTrainSetting::Init, "linear") +
           " need the data's principal axes, which take too long for " + std::to_string(set.Inputs()) +
           " inputs (at most " + std::to_string(kMaxAxesInputs) + "); give " +
           names.Name(TTrainSetting::Grid) + " and " + names.Set(TTrainSetting::Init, "random"));
  return PrincipalAxes(set);
}

void CheckSize(const TTrainOptions& o, const TTrainingSet& set, const TSettingNames& names) {
  // The product is taken in long long and compared with the weight limit: a 5000x5000 grid on 2
  // inputs gives 50,000,000, above 16,777,216, and is refused.
  long long units = 1;
  for (int size : o.grid) units *= size;
  if (units * set.Inputs() > kMaxWeights)
    Refuse("a " + GridText(o.grid) + " map of " + std::to_string(set.Inputs()) + " inputs has more than " +
           std::to_string(kMaxWeights) + " weights; choose a smaller " + names.Name(TTrainSetting::Grid));
}

}  // namespace

TTrainedMap StartNewMap(const TTrainingSet& set, const TTrainOptions& given, const TSettingNames& names) {
  if (!given.grid.empty()) CheckSize(given, set, names);  // before any slow work
  const TPrincipalAxes axes = AxesFor(given, set, names);
  TTrainedMap started;
  started.options = CompleteOptions(given, set, axes);
  // Repeated because the grid may have been chosen by CompleteOptions just now, and it must pass
  // before memory is taken for the map.
  CheckSize(started.options, set, names);
  started.map = NewMap(set.Inputs(), started.options.grid);
  started.map->topology = started.options.topology;
  InitMap(*started.map, set, axes, started.options);
  return started;
}

TTrainedMap TrainNewMap(const TTrainingSet& set, const TTrainOptions& given, const TProgress& progress,
                        const TSettingNames& names) {
  TTrainedMap trained = StartNewMap(set, given, names);
  TrainStartedMap(trained, set, progress);
  return trained;
}

TTrainedMap ContinueMap(const TTrainingSet& set, const TTrainOptions& given,
                        std::unique_ptr<TKohonenNetwork> map, const TSettingNames& names,
                        const std::string& name) {
  // A copy of the map's sizes, so that they can be compared with the option and stay usable for
  // the messages and options below.
  const std::vector<int> grid(map->dimensions, map->dimensions + map->numDimensions);
  // An empty grid means that none was asked for, so the map's own is accepted without a word; a
  // given one must match in number, order and size.
  if (!given.grid.empty() && given.grid != grid)
    Refuse(names.Name(TTrainSetting::Grid) + " " + Quoted(GridText(given.grid)) + " differs from " + name +
           "'s grid " + Quoted(GridText(grid)));
  int inputs = 0;
  try {
    // Reading the codebook serves as the check that grid and layers agree; just the input count is
    // kept from it.
    inputs = TCodebook::Read(*map, "TesselTrain").Inputs();
  } catch (const TException&) {
    Refuse(name + "'s grid does not cover its map layer, or it has no map weights");
  }
  if (inputs != set.Inputs())
    Refuse(name + " has " + std::to_string(inputs) + (inputs == 1 ? " input" : " inputs") + ", the data " +
           std::to_string(set.Inputs()));
  TTrainOptions options = given;
  // The map's grid and topology replace whatever was given before the defaults are chosen, so that
  // these fit the map really trained.
  options.grid = grid;
  options.topology = map->topology;
  CheckSize(options, set, names);
  TTrainedMap started;
  // Empty axes do here: the grid is already known and no initialisation follows.
  started.options = CompleteOptions(options, set, TPrincipalAxes{});
  // Ownership passes on last; a refusal above destroys the map with the parameter.
  started.map = std::move(map);
  return started;
}

void TrainStartedMap(TTrainedMap& started, const TTrainingSet& set, const TProgress& progress) {
  if (started.options.training == TTraining::Batch)
    TrainBatch(*started.map, set, started.options, progress);
  else
    TrainOnline(*started.map, set, started.options, progress);
}
void SaveTrainedMap(TKohonenNetwork& map, const std::string& weightFile) {
  try {
    if (!NamesGzip(weightFile)) {
      FileTools().SaveNetwork(weightFile.c_str(), &map);
      return;
    }
    // map.wts.gz: the same network file, compressed, in the network
    // writer's own words when it fails.
    TOutputFile out(weightFile);
    // Refuse throws TUsageError, which the handler below does not catch, so this message is not
    // wrapped a second time.
    if (!out.Ok()) Refuse("cannot write weight file " + Quoted(weightFile) + ": Error on File Create");
    FileTools().WriteNetwork(out.Stream(), &map);
    // Commit comes after the whole network is written, and its result must be checked, as a failed
    // write may show up only here.
    if (!out.Commit()) Refuse("cannot write weight file " + Quoted(weightFile) + ": Error on File Write");
  } catch (const FileTools::Error& e) {
    Refuse("cannot write weight file " + Quoted(weightFile) + ": " + e.message);
  }
}


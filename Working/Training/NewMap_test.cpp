/*
 * Tests starting, training, refusing and saving new maps through the public entry points. Small
 * random data sets are trained on, and maps are compared by the text the network writer makes of
 * them, so a difference in anything written shows. Refusals are checked by the message carried in
 * TUsageError.
 */
#include "NewMap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "BatchTraining.h"
#include "Filer.h"
#include "TestFiles.h"
#include "TrainingFixture.h"

namespace {

// Names as a caller other than the command line spells them.
class TPlainNames : public TSettingNames {
 public:
  std::string Name(TTrainSetting setting) const override {
    // Every setting but Grid is called init, which is enough for the two options that the tested
    // refusals name.
    return setting == TTrainSetting::Grid ? "grid" : "init";
  }
  std::string Set(TTrainSetting setting, const std::string& value) const override {
    return Name(setting) + "=" + value;
  }
};

std::string NetworkText(TKohonenNetwork& map) {
  std::ostringstream text;
  FileTools().WriteNetwork(text, &map);
  return text.str();
}

// TesselMPI --train starts the map and runs the epochs itself: started and
// trained by hand, the map is TrainNewMap's, bit for bit.
TEST(NewMapTest, StartedThenTrainedIsTheTrainedMap) {
  const TTrainingSet set = MakeSet(RandomPoints(300, 3, 7));
  TTrainOptions given;
  given.grid = {5, 4};
  given.epochs = 4;
  TTrainedMap trained = TrainNewMap(set, given);
  TTrainedMap started = StartNewMap(set, given);
  // Calls the batch trainer directly, in place of TrainStartedMap, as a caller running the epochs
  // itself would; `given` leaves the training at its default.
  TrainBatch(*started.map, set, started.options);
  EXPECT_EQ(NetworkText(*trained.map), NetworkText(*started.map));
  EXPECT_EQ(4, *trained.options.epochs);
  // `given` sets neither radius, so both must have been filled in while the options were
  // completed.
  EXPECT_TRUE(trained.options.radiusStart && trained.options.radiusEnd);
}

// The refusals name the options as the caller does.
TEST(NewMapTest, RefusalsNameTheOptionsInTheCallersWords) {
  const auto refusal = [](const TTrainingSet& set, const TTrainOptions& given,
                          const TSettingNames& names) -> std::string {
    try {
      TrainNewMap(set, given, {}, names);
    } catch (const TUsageError& e) {
      return e.message;
    }
    // An empty text stands for no refusal and matches none of the expected messages.
    return "";
  };
  const TTrainingSet narrow = MakeSet(RandomPoints(10, 2, 1));
  TTrainOptions huge;
  // 5000 x 5000 x 2 inputs is 50,000,000 weights, about three times the limit; the refusal comes
  // before any map is built.
  huge.grid = {5000, 5000};
  EXPECT_EQ("a 5000x5000 map of 2 inputs has more than 16777216 weights; choose a smaller --grid",
            refusal(narrow, huge, CommandLineNames()));
  EXPECT_EQ("a 5000x5000 map of 2 inputs has more than 16777216 weights; choose a smaller grid",
            refusal(narrow, huge, TPlainNames()));
  // One input above the limit, with no grid given, so the axes would be needed.
  const TTrainingSet wide = MakeSet(RandomPoints(3, kMaxAxesInputs + 1, 2));
  EXPECT_EQ("the default grid and init=linear need the data's principal axes, which take too long for "
            "1001 inputs (at most 1000); give grid and init=random",
            refusal(wide, {}, TPlainNames()));
}

TEST(NewMapTest, SavedWhereItCanBeAndRefusedWhereNot) {
  const TTrainingSet set = MakeSet(RandomPoints(20, 2, 3));
  TTrainOptions given;
  given.grid = {2, 2};
  TTrainedMap trained = TrainNewMap(set, given);
  const std::string file = TempPath("new.wts");
  SaveTrainedMap(*trained.map, file);
  // The name does not end in .gz, so the file must hold the writer's text unchanged.
  EXPECT_EQ(NetworkText(*trained.map), ReadFileText(file));
  std::remove(file.c_str());
  // The folder does not exist, so the file cannot be created.
  const std::string missing = TempPath("no_such_folder/new.wts");
  try {
    SaveTrainedMap(*trained.map, missing);
    ADD_FAILURE() << "saved";
  } catch (const TUsageError& e) {
    // Only the start of the message is fixed; the reason after the colon is left open.
    EXPECT_EQ(0u, e.message.find("cannot write weight file '" + missing + "': ")) << e.message;
  }
}

}  // namespace

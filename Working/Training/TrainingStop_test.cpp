// The stop check and the progress of training (TTrainOptions::stop,
// TProgress): called where they are said to be, changing no weight, and a
// stop part way leaving the map as it was.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BatchTraining.h"
#include "Filer.h"
#include "NewMap.h"
#include "OnlineTraining.h"
#include "StopCheck.h"
#include "TrainingFixture.h"

namespace {

std::string NetworkText(TKohonenNetwork& map) {
  std::ostringstream text;
  FileTools().WriteNetwork(text, &map);
  return text.str();
}

// Enough rows for several chunks of an epoch's rows.
TTrainingSet Rows() {
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  Points points(3000, std::vector<double>(3));
  for (auto& row : points)
    for (double& value : row) value = uniform(generator);
  return MakeSet(points);
}

struct TCase {
  TTraining training;
  int threads;
};

class TrainingStopTest : public ::testing::TestWithParam<TCase> {
 protected:
  TTrainOptions Options() const {
    TTrainOptions options;
    options.grid = {6, 5};
    options.epochs = 4;
    options.training = GetParam().training;
    options.threads = GetParam().threads;
    // Online training's row order from a stream of its own, so that every
    // run starts alike.
    options.seed = 11;
    return options;
  }
};

TEST_P(TrainingStopTest, ChecksAndProgressOnTheCallersThreadChangeNoByte) {
  const TTrainingSet set = Rows();
  const std::string plain = NetworkText(*TrainNewMap(set, Options()).map);

  TTrainOptions checked = Options();
  const std::thread::id caller = std::this_thread::get_id();
  int checks = 0;
  bool elsewhere = false;
  checked.stop = [&] {
    ++checks;
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  };
  std::vector<std::pair<int, int>> progress;
  TTrainedMap trained = TrainNewMap(set, checked, [&](int done, int total) {
    progress.emplace_back(done, total);
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(NetworkText(*trained.map), plain);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_FALSE(elsewhere);
  // Several times an epoch, however the chunks fall between the threads.
  EXPECT_GE(checks, 2 * 4);
}

TEST_P(TrainingStopTest, AStopPartWayLeavesTheMapAsItWas) {
  const TTrainingSet set = Rows();
  for (const int stopAt : {1, 3, 7}) {
    TTrainedMap started = StartNewMap(set, Options());
    const std::string before = NetworkText(*started.map);
    int checks = 0;
    int epochs = 0;
    started.options.stop = [&] {
      if (++checks == stopAt) throw TWorkStopped{};
    };
    EXPECT_THROW(TrainStartedMap(started, set, [&](int, int) { ++epochs; }), TWorkStopped);
    EXPECT_EQ(checks, stopAt);
    EXPECT_LT(epochs, 4);
    EXPECT_EQ(NetworkText(*started.map), before) << "stopped at check " << stopAt;
    // The same map trained on from there without a stop is the plain one.
    started.options.stop = {};
    TrainStartedMap(started, set);
    EXPECT_EQ(NetworkText(*started.map), NetworkText(*TrainNewMap(set, Options()).map));
  }
}

TEST_P(TrainingStopTest, WhatProgressThrowsStopsTraining) {
  const TTrainingSet set = Rows();
  TTrainedMap started = StartNewMap(set, Options());
  const std::string before = NetworkText(*started.map);
  int epochs = 0;
  EXPECT_THROW(TrainStartedMap(started, set,
                               [&](int done, int) {
                                 ++epochs;
                                 if (done == 2) throw std::runtime_error("enough");
                               }),
               std::runtime_error);
  EXPECT_EQ(epochs, 2);
  EXPECT_EQ(NetworkText(*started.map), before);
}

INSTANTIATE_TEST_SUITE_P(Trainings, TrainingStopTest,
                         ::testing::Values(TCase{TTraining::Batch, 1}, TCase{TTraining::Batch, 3},
                                           TCase{TTraining::Online, 1},
                                           TCase{TTraining::Online, 3}));

}  // namespace

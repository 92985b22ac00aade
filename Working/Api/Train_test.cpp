/*
 * Checks training through the library against the command line program: the same data and matching
 * options must give network files equal byte for byte, also when trained twice. The refusal test
 * then feeds options that cannot be met and rows that cannot be trained on, and expects exact
 * messages in the words of TrainOptions.
 */
#include <tessel/Train.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tessel/Error.h>
#include <tessel/Table.h>

namespace {

// An unreadable file gives an empty string, which the caller has to tell from a match.
std::string ReadFileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The arguments and the options must state the same training; a setting changed on one side has to
// be changed on the other.
struct TrainCase {
  const char* name;
  const char* arguments;  // TesselTrain's
  tessel::TrainOptions options;
};

// GoogleTest finds this function by its name and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const TrainCase& c, std::ostream* out) { *out << c.name; }

class TrainTest : public testing::TestWithParam<TrainCase> {};

TEST_P(TrainTest, GivesTesselTrainsNetworkFile) {
  const std::string data = TESSEL_EXAMPLES "/iris/iris.dat";
  // CTest runs each case as a process of its own, side by side.
  const std::string scratch = testing::TempDir() + "api_train_" + GetParam().name;
  const std::string theirs = scratch + "_theirs.wts", ours = scratch + "_ours.wts";
  // The paths are in quotes so that the shell keeps a folder name with spaces as one argument.
  const std::string command = std::string("\"" TESSEL_TRAIN_EXE "\" --quiet ") +
                              GetParam().arguments + " \"" + data + "\" \"" + theirs + "\"";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
  const tessel::Table table = tessel::ReadTable(data);
  const tessel::Map map = tessel::Train(table.View(), GetParam().options);
  map.Save(ours);
  // Two files that failed to appear would both read as empty and compare equal, so one must be
  // shown to have content first.
  ASSERT_NE("", ReadFileText(theirs));
  EXPECT_EQ(ReadFileText(theirs), ReadFileText(ours));
  // A second training draws the same random numbers again.
  tessel::Train(table.View(), GetParam().options).Save(ours);
  EXPECT_EQ(ReadFileText(theirs), ReadFileText(ours));
  std::remove(theirs.c_str());
  std::remove(ours.c_str());
}

// Covers a grid of three dimensions, with a radius start given and its end left to the default.
tessel::TrainOptions Bubble() {
  tessel::TrainOptions o;
  o.grid = {5, 4, 2};
  o.epochs = 7;
  o.neighbourhood = tessel::Neighbourhood::Bubble;
  o.radiusStart = 2.5;
  return o;
}

// Random initial weights match the program's only if both draw the same numbers in the same order;
// the single thread is given on both sides.
tessel::TrainOptions RandomStart() {
  tessel::TrainOptions o;
  o.grid = {6, 5};
  o.init = tessel::Init::Random;
  o.epochs = 12;
  o.threads = 1;
  return o;
}

// Sets the rate and its decay, which are refused unless training is online.
tessel::TrainOptions Online() {
  tessel::TrainOptions o;
  o.grid = {7, 3};
  o.training = tessel::Training::Online;
  o.epochs = 4;
  o.rate = 0.3;
  o.rateDecay = tessel::RateDecay::Linear;
  o.radiusEnd = 0.5;
  return o;
}

// The 8 rows are an even number, as a hexagonal torus requires; the refusal test below tries 5.
tessel::TrainOptions HexagonalTorus() {
  tessel::TrainOptions o;
  o.grid = {8, 5};
  o.topology = tessel::Topology::Hexagonal;
  o.toroidal = true;
  o.epochs = 6;
  return o;
}

// The names from the lambda become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, TrainTest,
    testing::Values(TrainCase{"Defaults", "", {}},
                    TrainCase{"ThreeDimensionalBubble",
                              "--grid 5x4x2 --epochs 7 --neighbourhood bubble --radius-start 2.5",
                              Bubble()},
                    TrainCase{"RandomStart", "--grid 6x5 --init random --epochs 12 --threads 1",
                              RandomStart()},
                    TrainCase{"Online",
                              "--grid 7x3 --training online --epochs 4 --rate 0.3 "
                              "--rate-decay linear --radius-end 0.5",
                              Online()},
                    TrainCase{"HexagonalTorus",
                              "--topology hexagonal --toroidal --grid 8x5 --epochs 6",
                              HexagonalTorus()}),
    [](const testing::TestParamInfo<TrainCase>& param) { return std::string(param.param.name); });

TEST(TrainRefusalTest, NamesTheFieldsOfTrainOptions) {
  // Twenty rising values make ten valid rows of two, so the cases below can fail for their options
  // alone.
  std::vector<double> rows(20);
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<double>(k);
  const tessel::Rows view(rows, 2);
  struct Case {
    tessel::TrainOptions options;
    const char* message;
  };
  // Starts from the defaults and changes just the fields under test, so other options cannot cause
  // the refusal.
  const auto with = [](auto set) {
    tessel::TrainOptions o;
    set(o);
    return o;
  };
  // Messages quote options as the caller wrote them, with grid sizes joined by x, and a choice as
  // its enumerator. Some cases break a rule between two options, such as a radius that would grow
  // from 1 to 2, where either value would do alone.
  const Case cases[] = {
      {with([](auto& o) { o.epochs = 0; }), "epochs: '0' is not a whole number from 1 to 1000000"},
      {with([](auto& o) { o.rate = 0.5; }),
       "rate applies to online training only (training = Training::Online)"},
      {with([](auto& o) { o.rateDecay = tessel::RateDecay::Linear; }),
       "rateDecay applies to online training only (training = Training::Online)"},
      {with([](auto& o) { o.grid = {0, 3}; }), "grid: '0x3': every size must be at least 1"},
      {with([](auto& o) { o.radiusStart = 1.0, o.radiusEnd = 2.0; }),
       "radiusEnd 2 is above radiusStart 1; the radius shrinks"},
      {with([](auto& o) { o.threads = -1; }), "threads: '-1' is not a whole number from 1 to 1024"},
      {with([](auto& o) {
         o.topology = tessel::Topology::Hexagonal;
         o.grid = {3, 3, 3};
       }),
       "topology = Topology::Hexagonal cannot lie on grid '3x3x3': a hexagonal grid has two "
       "dimensions, not 3"},
      {with([](auto& o) {
         o.topology = tessel::Topology::Hexagonal;
         o.toroidal = true;
         o.grid = {5, 4};
       }),
       "toroidal with topology = Topology::Hexagonal cannot lie on grid '5x4': a hexagonal torus "
       "needs an even number of rows, so that the rows meet across the wrap as they do inside, not 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      tessel::Train(view, c.options);
      ADD_FAILURE() << "no error";
    } catch (const tessel::Error& e) {
      EXPECT_STREQ(c.message, e.what());
      // A fault in the options belongs to no row, hence -1.
      EXPECT_EQ(-1, e.Row());
    }
  }
  // The view points into this vector, so the change is seen without making a new one. Index 7 in
  // rows of two is row 7 / 2 = 3.
  rows[7] = std::numeric_limits<double>::infinity();
  try {
    tessel::Train(view);
    ADD_FAILURE() << "no error";
  } catch (const tessel::Error& e) {
    EXPECT_STREQ("rows[3] holds a value that is not a finite number", e.what());
    EXPECT_EQ(3, e.Row());
  }
  // Training needs data: zero rows are refused here, though a finished map accepts them when asked
  // for hits.
  EXPECT_THROW(tessel::Train(tessel::Rows(nullptr, 0, 2)), tessel::Error);
}

}  // namespace

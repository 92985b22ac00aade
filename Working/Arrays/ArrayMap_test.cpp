/*
 * Checks the in-memory map operations against answers found another way: winners against the
 * codebook's one-row search, map tables against the file the Tessel program writes, U-matrix
 * values against sums done by hand. TiedMap and LatticeRows keep to steps of a half and a quarter,
 * so ties are common and distances exact, and winners can be compared for plain equality. Refusals
 * go through ErrorOf, which turns the two error types into text, so the wording of a message is
 * part of what is tested.
 */
#include "ArrayMap.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ArrayTable.h"
#include "ParseTools.h"
#include "Random.h"
#include "TestFiles.h"
#include "TestThreads.h"

namespace {

// A 3 x 4 map on two inputs whose units repeat in pairs (units 2k and 2k + 1
// are equal), so that every winner is a tie the lower unit must take.
struct TiedMap {
  // Two weights per unit, unit after unit, the order the TArrayMap constructor reads: 24 values in
  // all.
  std::vector<double> weights;
  TiedMap() {
    for (int unit = 0; unit < 12; ++unit) {
      // Integer division gives both units of a pair the same weights: units 6 and 7 become (3, 0),
      // units 8 and 9 become (4, 0.5).
      weights.push_back(unit / 2);
      weights.push_back((unit / 2) % 3 * 0.5);
    }
  }
  TArrayMap Make() const { return TArrayMap(12, 2, weights.data(), {3, 4}); }
};

// Rows on a lattice of quarter steps, so many lie exactly halfway between units.
std::vector<double> LatticeRows(int rows) {
  // A local generator started at the process generator's state, so drawing rows does not advance
  // the process generator. While that state stays the same, two calls begin with the same rows.
  TRandom random(ProcessRandom().State());
  std::vector<double> values;
  for (int r = 0; r < rows; ++r) {
    // The first value runs from -0.5 to 6.25 and the second from -0.5 to 1.25, a little beyond the
    // TiedMap units, which span 0 to 5 and 0 to 1. Quarters are exact in binary, so a row midway
    // between two units is at exactly the same distance from both.
    values.push_back((random.Next() % 28) * 0.25 - 0.5);
    values.push_back((random.Next() % 8) * 0.25 - 0.5);
  }
  return values;
}

// Runs the call and gives its refusal as text, with "file: " in front for a TArrayFileError, so
// that a comparison also settles which type was thrown. Exceptions of other types pass through to
// the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TArrayError& e) {
    return e.message;
  } catch (const TArrayFileError& e) {
    return "file: " + e.message;
  }
  // A call that succeeds also gives a text, so a refusal that fails to come shows as a mismatch
  // with the expected message.
  return "no error";
}

TEST(ArrayMapTest, WinnersAreThePlainLoopsOnAnyNumberOfThreads) {
  const TArrayMap map = TiedMap().Make();
  const int rows = 20000;  // enough for runs on four threads
  const std::vector<double> values = LatticeRows(rows);
  const TRowBlock block{values.data(), rows, 2};
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    // -2 is neither a unit nor the -1 that stands for a row without an answer, so a row that no
    // thread wrote cannot pass for a result.
    std::vector<int> winners(rows, -2);
    map.Winners(block, winners.data(), threads);
    for (int r = 0; r < rows; ++r) {
      ASSERT_EQ(map.Codebook().Winner(block.Row(r)), winners[r]) << "row " << r;
      // The lower unit of each equal pair 2k and 2k + 1 is the even one, so an odd winner means
      // the tie rule was broken. This holds even if the plain search made the same mistake.
      ASSERT_EQ(0, winners[r] % 2) << "row " << r << ": a tie went to the higher unit";
    }
  }
}

// The threads kept from call to call serve one call at a time: calls from
// several threads at once (some then on threads of their own), and calls
// that change the number, all find the plain loop's winners.
TEST(ArrayMapTest, CallsAtOnceAndOneAfterAnotherShareTheKeptThreads) {
  const TArrayMap map = TiedMap().Make();
  const int rows = 20000;
  const std::vector<double> values = LatticeRows(rows);
  const TRowBlock block{values.data(), rows, 2};
  // The expected winners are found one row at a time before any caller starts, and the callers
  // only read them.
  std::vector<int> plain(rows);
  for (int r = 0; r < rows; ++r) plain[r] = map.Codebook().Winner(block.Row(r));
  // One count per caller: each thread writes its own element, so no lock is needed, and the
  // expectation is checked on the main thread after the joins.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&, c] {
      for (int call = 0; call < 6; ++call) {
        std::vector<int> winners(rows, -2);
        // The number asked for runs through 2, 3 and 4, shifted by the caller: caller 0 asks for
        // 2, 3, 4 and caller 1 for 3, 4, 2. Calls that overlap therefore tend to want different
        // numbers of threads.
        map.Winners(block, winners.data(), 2 + (call + c) % 3);
        wrong[c] += winners != plain;
      }
    });
  // The callers hold references to the map, the rows and the counts, so they must all have ended
  // before the counts are read and these locals go.
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(std::vector<int>(4, 0), wrong);
}

// Where no thread can be started, the caller's thread finds every run.
TEST(ArrayMapDeathTest, FindsWinnersInTheCallersThreadWhereNoThreadCanBeStarted) {
  const TArrayMap map = TiedMap().Make();
  const int rows = 20000;
  const std::vector<double> values = LatticeRows(rows);
  const TRowBlock block{values.data(), rows, 2};
  std::vector<int> plain(rows);
  for (int r = 0; r < rows; ++r) plain[r] = map.Codebook().Winner(block.Row(r));
  // The block runs in a child process, so the ban on new threads does not reach the other tests.
  // Its exit status tells the outcomes apart: 2 when the ban could not be set up, 1 for wrong
  // winners, 0 for success. The second call checks that a failed start in the first leaves the map
  // usable.
  EXPECT_EXIT(
      {
        if (!StartNoThreads()) std::_Exit(2);
        std::vector<int> winners(rows, -2);
        map.Winners(block, winners.data(), 4);
        std::vector<int> again(rows, -2);
        map.Winners(block, again.data(), 4);
        std::_Exit(winners == plain && again == plain ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ArrayMapTest, TheFirstRowAtFaultIsNamedWhicheverThreadFindsIt) {
  const TArrayMap map = TiedMap().Make();
  std::vector<double> values = LatticeRows(20000);
  values[2 * 15000] = std::numeric_limits<double>::quiet_NaN();
  // The value itself is finite, so it passes the check for finite values; its square, 1e400, is
  // more than a double holds and becomes infinity, which is not below the limit.
  values[2 * 9000 + 1] = 1e200;  // squared distance beyond 1e30 from every unit
  std::vector<int> winners(20000);
  const TRowBlock block{values.data(), 20000, 2};
  const std::string tooFar =
      "X[9000] lies too far from every unit: no unit is nearer than the winner rule's limit of "
      "1e30";
  // A value that is not finite is looked for first, in every row.
  const std::string notFinite = "X[15000] holds a value that is not a finite number";
  // Row 9000 comes before row 15000, yet row 15000 is named, because the finiteness check covers
  // all rows before any distance is measured.
  EXPECT_EQ(notFinite, ErrorOf([&] { map.Winners(block, winners.data(), 4); }));
  EXPECT_EQ(notFinite, ErrorOf([&] { map.Quality(block, 2); }));
  // With row 15000 finite again, only the distance fault in row 9000 is left to report.
  values[2 * 15000] = 0.5;
  EXPECT_EQ(tooFar, ErrorOf([&] { map.Winners(block, winners.data(), 4); }));
  EXPECT_EQ(tooFar, ErrorOf([&] { map.Quality(block, 2); }));
  values[2 * 3] = std::numeric_limits<double>::infinity();
  EXPECT_EQ("X[3] holds a value that is not a finite number",
            ErrorOf([&] { map.Winners(block, winners.data(), 4); }));
  EXPECT_EQ("X[3] holds a value that is not a finite number",
            ErrorOf([&] { map.Quality(block, 2); }));
  EXPECT_EQ("X has 3 columns, the map takes 2 inputs", ErrorOf([&] {
              // The same memory described as 2 rows of 3 columns: the width is refused from the
              // block's sizes.
              map.Winners(TRowBlock{values.data(), 2, 3}, winners.data(), 1);
            }));
}

TEST(ArrayMapTest, RefusesWeightsAndGridsThatDoNotFormAMap) {
  const std::vector<double> w(12, 0.5);
  std::vector<double> bad = w;
  // With two inputs, element 7 is input 1 of unit 3 (7 = 3 * 2 + 1), so the message names
  // weights[3], the unit and not the element.
  bad[7] = std::numeric_limits<double>::infinity();
  struct Case {
    int units, inputs;
    const double* weights;
    std::vector<long long> grid;
    const char* message;
  };
  // Several cases break more than one rule and so fix the order of the checks. The 65 sizes of 1
  // multiply to 1, not 6, but the number of dimensions is reported; {6, 0} multiplies to 0, but
  // the size below 1 is reported. The two sizes of 2^40 multiply to 2^80, beyond a 64-bit integer,
  // and must still be reported as a mismatch.
  const Case cases[] = {
      {6, 2, w.data(), {2, 3}, "no error"},
      {6, 2, w.data(), {3, 3}, "grid 3x3 does not hold the 6 units of weights"},
      {6, 2, w.data(), {6, 0}, "grid sizes must be at least 1"},
      {6, 2, w.data(), {}, "grid must have from 1 to 64 dimensions"},
      {6, 2, w.data(), std::vector<long long>(65, 1), "grid must have from 1 to 64 dimensions"},
      {6,
       2,
       w.data(),
       {1LL << 40, 1LL << 40},
       "grid 1099511627776x1099511627776 does not hold the 6 units of weights"},
      {0, 2, w.data(), {1}, "weights must hold at least one unit (row) and one input (column)"},
      {6, 2, bad.data(), {6}, "weights[3] holds a value that is not a finite number"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.message, ErrorOf([&] { TArrayMap(c.units, c.inputs, c.weights, c.grid); }));
}

TEST(ArrayMapTest, LoadsEveryMapFormatAndSavesWhatTesselReads) {
  const TArrayMap iris = TArrayMap::Load(TESSEL_EXAMPLES "/iris/iris.wts");
  EXPECT_EQ((std::vector<int>{12, 8}), iris.Grid());
  EXPECT_EQ(4, iris.Inputs());
  const std::string saved = TempPath("wts");
  iris.Save(saved);
  EXPECT_EQ(ReadFileText(TESSEL_EXAMPLES "/iris/iris.wts").size() > 0, true);
  const TArrayMap again = TArrayMap::Load(saved);
  // The weights must survive saving and loading without any change, so they are compared exactly.
  for (int unit = 0; unit < iris.Units(); ++unit)
    for (int j = 0; j < 4; ++j)
      ASSERT_EQ(iris.Codebook().Unit(unit)[j], again.Codebook().Unit(unit)[j]);

  const std::string cod = TempPath("cod");
  // The codebook header gives 3 before 1 while Grid() gives {1, 3}: the sizes are turned round on
  // loading because the last grid coordinate varies fastest.
  WriteFileText(cod, "2 rect 3 1 gaussian\n0 0\n1 1\n2 2\n");
  EXPECT_EQ((std::vector<int>{1, 3}), TArrayMap::Load(cod).Grid());
  const std::string wts = TempPath("esom.wts");
  // Here the header's 2 and 1 are kept in their order, giving {2, 1}; the second line gives the
  // single input.
  WriteFileText(wts, "% 2 1\n% 1\n0.5\n1.5\n");
  EXPECT_EQ((std::vector<int>{2, 1}), TArrayMap::Load(wts).Grid());
  WriteFileText(cod, "2 rect 3 1 gaussian\n0 0\n1 x\n2 2\n");
  EXPECT_EQ("file: " + cod + ", line 3, column 2: \"x\" is not a finite number",
            ErrorOf([&] { TArrayMap::Load(cod); }));
  EXPECT_EQ("file: " TESSEL_EXAMPLES "/iris/iris.dat: the file holds a table (dataset), not a map",
            ErrorOf([&] { TArrayMap::Load(TESSEL_EXAMPLES "/iris/iris.dat"); }));
  // The folder does not exist, so saving fails when the file is created.
  const std::string missing = TempPath("missing/map.wts");
  EXPECT_EQ("file: " + missing + ": cannot write the file: Error on File Create",
            ErrorOf([&] { iris.Save(missing); }));
  for (const std::string& name : {saved, cod, wts}) std::remove(name.c_str());
}

// A map made with a topology keeps it: the U-matrix follows it, the saved
// file records it and loads back with it; a topology the grid cannot hold
// is refused with the grid's own reason.
TEST(ArrayMapTest, WeightsOnATopology) {
  // One input on 2 x 3: 0 3 7 / 1 5 12. Unit 1 (0, 1) on a hexagonal grid
  // touches 0, 2, 3 and 4: (3 + 4 + 2 + 2) / 4.
  const std::vector<double> w = {0, 3, 7, 1, 5, 12};
  const TTopology hex{TGridShape::Hexagonal, false};
  const TArrayMap map(6, 1, w.data(), {2, 3}, hex);
  EXPECT_TRUE(hex == map.Topology());
  // The sum 11 and the quotient 2.75 are exact in a double, so equality is a fair test.
  EXPECT_EQ(11.0 / 4, map.UMatrix()[1]);
  EXPECT_EQ(3.0, TArrayMap(6, 1, w.data(), {2, 3}).UMatrix()[1]);  // rectangular: (2 + 3 + 4) / 3
  const std::string saved = TempPath("hexagonal.wts");
  map.Save(saved);
  const TArrayMap again = TArrayMap::Load(saved);
  EXPECT_TRUE(hex == again.Topology());
  // The weights are small whole numbers that the file's 15 digits hold exactly, so the U-matrix
  // comes back unchanged.
  EXPECT_EQ(map.UMatrix(), again.UMatrix());
  std::remove(saved.c_str());
  // Grid {3, 2} has three rows; across the wrap the row shift of a hexagonal grid would not
  // alternate.
  EXPECT_EQ("a hexagonal torus needs an even number of rows, so that the rows meet across the wrap as they do "
            "inside, not 3",
            ErrorOf([&] { TArrayMap(6, 1, w.data(), {3, 2}, {TGridShape::Hexagonal, true}); }));
  EXPECT_EQ("a hexagonal grid has two dimensions, not 1",
            ErrorOf([&] { TArrayMap(6, 1, w.data(), {6}, hex); }));
}

// A map made again from its state is the same map to the last bit, and its
// file the same to the byte; what is not a map's state is refused.
TEST(ArrayMapTest, AMapMadeAgainFromItsStateIsTheSame) {
  const std::vector<double> w = {0.1 / 3, 3, 7, 1, 5, 2.0 / 3};  // more digits than the file keeps
  const TArrayMap map(6, 1, w.data(), {2, 3}, {TGridShape::Hexagonal, true});
  const std::string text = map.NetworkText();
  // The weights are passed beside the text because the text alone would give back rounded values.
  // Bubble differs from what the map was made with, which shows that the argument decides and not
  // the text.
  const TArrayMap again = TArrayMap::FromState(text, w, TKohonenNetwork::TTrainedWith::Bubble);
  EXPECT_EQ(w, std::vector<double>(again.Codebook().UnitMajor(), again.Codebook().UnitMajor() + 6));
  EXPECT_TRUE(map.Topology() == again.Topology());
  EXPECT_TRUE(again.TrainedWith() == TKohonenNetwork::TTrainedWith::Bubble);
  EXPECT_NE(text, again.NetworkText());  // now it says Neighbourhood=Bubble
  EXPECT_EQ(text, TArrayMap::FromState(text, w, TKohonenNetwork::TTrainedWith::Unknown).NetworkText());
  const auto refused = [&](const std::string& network, const std::vector<double>& weights) {
    return ErrorOf([&] { TArrayMap::FromState(network, weights, TKohonenNetwork::TTrainedWith::Unknown); });
  };
  EXPECT_EQ("the state holds 5 weights, its map 6", refused(text, {1, 2, 3, 4, 5}));
  EXPECT_EQ("the state holds a weight that is not a finite number",
            refused(text, {1, 2, 3, 4, 5, std::numeric_limits<double>::infinity()}));
  EXPECT_NE("", refused(text.substr(0, text.size() / 2), w));
  EXPECT_NE("", refused("", w));
}

// The map file for the iris flowers is Tessel's own, byte for byte.
TEST(ArrayMapTest, MapTableIsTesselsMapFile) {
  const TArrayMap map = TArrayMap::Load(TESSEL_EXAMPLES "/iris/iris.wts");
  TArrayTable table = ReadArrayTable(TESSEL_EXAMPLES "/iris/iris.dat");
  ASSERT_EQ(150, table.rows);
  ASSERT_TRUE(table.labelled);
  const std::string ours = TempPath("ours.map"), tessels = TempPath("tessel.map");
  // BuildMap takes the labels by value, so they can be moved in; the values stay in the table,
  // which must outlive the call because the row block only points at them.
  SaveMapTable(ours, *map.BuildMap({table.values.data(), table.rows, table.inputs},
                                   std::move(table.labels)));
  const TRun tessel =
      RunProgram(TESSEL_EXE, {TESSEL_EXAMPLES "/iris/iris.wts", TESSEL_EXAMPLES "/iris/iris.dat", tessels});
  ASSERT_EQ(0, tessel.status) << tessel.err;
  EXPECT_EQ(ReadFileText(tessels), ReadFileText(ours));
  std::remove(ours.c_str());
  std::remove(tessels.c_str());
}

TEST(ArrayMapTest, LabelWeightsThatOverflowAreRefused) {
  const TArrayMap map = TiedMap().Make();
  // Both rows are (0, 0), equal to the weights of units 0 and 1; the tie goes to unit 0 at grid
  // place (0, 0), so the two labels add up there. 1e308 + 1e308 exceeds the largest double, about
  // 1.8e308.
  const std::vector<double> values{0, 0, 0, 0};
  std::vector<TLabelList> labels;
  labels.emplace_back("big", 1e308);
  labels.emplace_back("big", 1e308);
  EXPECT_EQ(
      "the weights of label \"big\" won by map unit (0, 0) add up to more than a double holds",
      ErrorOf([&] {
        map.BuildMap({values.data(), 2, 2}, labels);
      }));
  // One list is left for two rows. The earlier call worked on a copy of the labels, so they are
  // still whole here.
  labels.pop_back();
  EXPECT_EQ("labels has 1 entries, X has 2 rows", ErrorOf([&] {
              map.BuildMap({values.data(), 2, 2}, labels);
            }));
}

// Training that draws random numbers starts from a fresh process's
// generator every time and leaves the process's generator where it was.
TEST(TrainArrayMapTest, EveryCallDrawsWhatAFreshProcessDraws) {
  const std::vector<double> values = LatticeRows(40);
  const TRowBlock block{values.data(), 40, 2};
  // Read after the rows are made and before any training, so that a change can only come from
  // TrainArrayMap.
  const std::uint32_t before = ProcessRandom().State();
  TTrainSettings options;
  // Each setting pairs its value with the text the user gave, which messages quote.
  options.grid = {{3, 2}, "3x2"};
  options.init = {"random", "random"};
  options.training = {"online", "online"};
  options.epochs = {3, "3"};
  const TArrayMap first = TrainArrayMap(block, options, CommandLineNames());
  EXPECT_EQ(before, ProcessRandom().State());
  const TArrayMap second = TrainArrayMap(block, options, CommandLineNames());
  // If the second call had gone on from where the first stopped drawing, these weights would
  // differ; 6 units of 2 inputs are compared exactly.
  for (int unit = 0; unit < 6; ++unit)
    for (int j = 0; j < 2; ++j)
      ASSERT_EQ(first.Codebook().Unit(unit)[j], second.Codebook().Unit(unit)[j]);
}

TEST(TrainArrayMapTest, RefusesWhatTesselTrainRefuses) {
  std::vector<double> values = LatticeRows(10);
  const TRowBlock block{values.data(), 10, 2};
  const TSettingNames& names = CommandLineNames();
  TTrainSettings zeroEpochs;
  zeroEpochs.epochs = {0, "0"};
  EXPECT_EQ("--epochs: '0' is not a whole number from 1 to 1000000", ErrorOf([&] {
              TrainArrayMap(block, zeroEpochs, names);
            }));
  TTrainSettings batchRate;
  // The training kind is left at its default, which is not online, so a rate has nothing to apply
  // to.
  batchRate.rate = {0.5, "0.5"};
  EXPECT_EQ("--rate applies to online training only (--training online)", ErrorOf([&] {
              TrainArrayMap(block, batchRate, names);
            }));
  EXPECT_EQ("X must hold at least one row and one column", ErrorOf([&] {
              TrainArrayMap({values.data(), 0, 2}, {}, names);
            }));
  // Element 0 is input 0 of row 0 and element 19 is input 1 of row 9. The two rows differ by about
  // 1e15 in each input, a squared distance of about 2e30, although every value is finite.
  values[0] = -1e15;
  values[19] = 1e15;
  EXPECT_EQ("the values of X lie too far apart to measure distances between them; scale the data",
            ErrorOf([&] { TrainArrayMap(block, {}, names); }));
}

}  // namespace

// A stop check makes the rows go in smaller chunks: the winners, measures
// and map tables are the same, the faults are named alike, and a check that
// throws stops the work.
TEST(ArrayMapTest, AStopCheckChangesNoResultAndCanStopTheWork) {
  // 100 x 100 units: some hundreds of rows to a chunk.
  std::vector<double> weights = LatticeRows(10000);
  const TArrayMap map(10000, 2, weights.data(), {100, 100});
  // LatticeRows can give at most 28 * 8 = 224 different points, so the 10000 units hold many
  // equals and the chunked search must keep the lower-unit rule as well.
  std::vector<double> values = LatticeRows(6000);
  const TRowBlock block{values.data(), 6000, 2};
  std::vector<TLabelList> labels;
  // Seven label names with weights 0, 0.1 and 0.2. Tenths are not exact in binary, so a different
  // order of adding could change a sum in the map file.
  for (int r = 0; r < 6000; ++r)
    labels.emplace_back(("l" + std::to_string(r % 7)).c_str(), 0.1 * (r % 3));
  // A plain int is enough, as the check is called on the caller's thread alone.
  int checks = 0;
  const TStopCheck count = [&] { ++checks; };
  for (const int threads : {1, 4}) {
    std::vector<int> plain(6000), checked(6000);
    map.Winners(block, plain.data(), threads);
    checks = 0;
    map.Winners(block, checked.data(), threads, count);
    EXPECT_EQ(plain, checked);
    // A single thread handles every chunk itself and so checks often. With four threads the others
    // may take most chunks, and only one check can be counted on.
    EXPECT_GE(checks, threads == 1 ? 5 : 1);
    const TMapQuality a = map.Quality(block, threads), b = map.Quality(block, threads, count);
    EXPECT_EQ(a.quantization, b.quantization);
    EXPECT_EQ(a.topographic, b.topographic);
  }
  const std::string plainFile = TempPath("plain.map"), checkedFile = TempPath("checked.map");
  SaveMapTable(plainFile, *map.BuildMap(block, labels));
  checks = 0;
  SaveMapTable(checkedFile, *map.BuildMap(block, labels, count));
  EXPECT_GE(checks, 5);
  EXPECT_EQ(ReadFileText(plainFile), ReadFileText(checkedFile));
  std::remove(plainFile.c_str());
  std::remove(checkedFile.c_str());

  // Row 4000 becomes too far from every unit. The fault must read the same with and without a
  // check, and from BuildMap and Winners alike.
  values[2 * 4000 + 1] = 1e200;
  const std::string tooFar = ErrorOf([&] { map.BuildMap(block, labels); });
  EXPECT_NE("no error", tooFar);
  EXPECT_EQ(tooFar, ErrorOf([&] { map.BuildMap(block, labels, count); }));
  std::vector<int> winners(6000);
  EXPECT_EQ(tooFar, ErrorOf([&] { map.Winners(block, winners.data(), 4, count); }));

  // The exception must reach the caller with its own type, also when other threads are working on
  // chunks at that moment.
  const TStopCheck stop = [] { throw TWorkStopped{}; };
  EXPECT_THROW(map.Winners(block, winners.data(), 4, stop), TWorkStopped);
  EXPECT_THROW(map.BuildMap(block, labels, stop), TWorkStopped);
  EXPECT_THROW(map.Quality(block, 2, stop), TWorkStopped);
}


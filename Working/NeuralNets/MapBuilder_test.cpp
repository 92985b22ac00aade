#include "MapBuilder.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Exception.h"
#include "KQML.h"
#include "TestThreads.h"

namespace {

// A 4 x 5 map of 3 inputs with weights in a narrow range, and rows drawn on
// a coarse lattice, so that many rows lie at equal distance from two units:
// ties must go to the lower unit whatever the thread that searched them.
std::unique_ptr<TKohonenNetwork> LatticeMap() {
  const int grid[] = {4, 5};
  auto map = std::make_unique<TKohonenNetwork>(3, 2, grid);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 3; ++j)
      *map->priv_conns_index[2][1]->GetWeightPtr(j, i) = static_cast<double>((i * 7 + j * 3) % 5);
  return map;
}

struct TRows {
  std::vector<double> values;
  std::vector<TLabelList> labels;
};

TRows LatticeRows(int count) {
  std::mt19937 random(7);
  TRows rows;
  const char* names[] = {"a", "b", "c", "d"};
  for (int r = 0; r < count; ++r) {
    for (int j = 0; j < 3; ++j) rows.values.push_back(0.5 * static_cast<double>(random() % 10));
    TLabelList list;
    if (r % 7 != 3)
      list.AddLabel(names[random() % 4], 0.25 * static_cast<double>(1 + random() % 4));
    rows.labels.push_back(std::move(list));
  }
  return rows;
}

std::string TableText(const Data& table) {
  std::string text;
  for (int r = 0; r < table.GetNumRows(); ++r) {
    const TLabelList* list = nullptr;
    table.GetLabels(r, list);
    text += std::to_string(r) + ":";
    if (list != nullptr)
      for (const TLabel& label : *list)
        text += " " + label.text.value_or("-") + "=" + std::to_string(label.weight);
    text += "\n";
  }
  return text;
}

// Every weight to the last bit, for sums whose order shows only there.
std::string ExactText(const Data& table) {
  std::string text;
  char number[64];
  for (int r = 0; r < table.GetNumRows(); ++r) {
    const TLabelList* list = nullptr;
    table.GetLabels(r, list);
    if (list == nullptr) continue;
    for (const TLabel& label : *list) {
      std::snprintf(number, sizeof number, "%a", label.weight);
      text += std::to_string(r) + " " + label.text.value_or("-") + "=" + number + "\n";
    }
  }
  return text;
}

// Blocks of any size on any number of threads give BuildMap's table.
TEST(MapBuilderTest, BuildsBuildMapsTableForEveryBlockSizeAndThreadCount) {
  auto map = LatticeMap();
  const int count = 3000;
  TRows rows = LatticeRows(count);
  Data table(count, 3, 0, true);
  for (int r = 0; r < count; ++r) {
    TLabelList copy = rows.labels[static_cast<std::size_t>(r)];
    table.AppendRow(rows.values.data() + 3 * r, nullptr, std::move(copy));
  }
  const std::unique_ptr<Data> expected(map->BuildMap(&table, nullptr));
  for (const int threads : {1, 2, 3, 7})
    for (const int block : {1, 255, 1000, count}) {
      TMapBuilder builder(*map, threads, "here");
      for (int first = 0; first < count; first += block) {
        const int n = std::min(block, count - first);
        builder.Add(rows.values.data() + 3 * first, rows.labels.data() + first, n, first);
      }
      const std::unique_ptr<Data> built(builder.Table());
      EXPECT_EQ(TableText(*expected), TableText(*built))
          << threads << " threads, blocks of " << block;
    }
}

// Labels of every kind of spread: a text of its own per row, texts that
// stand in one unit only, and texts shared by many units, first met in a
// unit that wins them again later.
TEST(MapBuilderTest, KeepsOwnAndSharedLabelsAsBuildMapDoes) {
  auto map = LatticeMap();
  const int count = 20000;
  TRows rows = LatticeRows(count);
  for (int r = 0; r < count; ++r) {
    TLabelList list;
    if (r % 3 == 0) list.AddLabel(("row" + std::to_string(r)).c_str(), 1.0);
    if (r % 3 == 1) list.AddLabel(("group" + std::to_string(r % 97)).c_str(), 0.5 + r % 5);
    if (r % 3 == 2) list.AddLabel(r % 2 == 0 ? "even" : "odd", 0.1 * (r % 7));
    rows.labels[static_cast<std::size_t>(r)] = std::move(list);
  }
  Data table(count, 3, 0, true);
  for (int r = 0; r < count; ++r) {
    TLabelList copy = rows.labels[static_cast<std::size_t>(r)];
    table.AppendRow(rows.values.data() + 3 * r, nullptr, std::move(copy));
  }
  const std::unique_ptr<Data> expected(map->BuildMap(&table, nullptr));
  // On any number of threads, in small blocks and in one, and whatever room
  // the builder was told to expect (none, too little, just enough, far too
  // much).
  for (const int threads : {1, 2, 3, 7}) {
    for (const int block : {1500, count}) {
      for (const long long expect : {-1LL, 0LL, 1000LL, 1LL << 40}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block
                                        << ", expecting " << expect);
        TMapBuilder builder(*map, threads, "here");
        if (expect >= 0) builder.ExpectRows(expect);
        for (int first = 0; first < count; first += block)
          builder.Add(rows.values.data() + 3 * first, rows.labels.data() + first,
                      std::min(block, count - first), first);
        const std::unique_ptr<Data> built(builder.Table());
        EXPECT_EQ(ExactText(*expected), ExactText(*built));
      }
    }
  }
}

// The first bad row of a block is named by its slot in the whole file, and
// the rows before it count.
TEST(MapBuilderTest, NamesTheFirstRowWithoutAWinner) {
  auto map = LatticeMap();
  TRows rows = LatticeRows(600);
  rows.values[3 * 450 + 1] = std::numeric_limits<double>::quiet_NaN();
  rows.values[3 * 500] = 1e300;  // farther than 1e30 from every unit
  for (const int threads : {1, 4}) {
    TMapBuilder builder(*map, threads, "here");
    try {
      builder.Add(rows.values.data(), rows.labels.data(), 600, 1000);
      FAIL() << "no record";
    } catch (const TException& e) {
      EXPECT_EQ("No Winning Unit", e.message.value_or(""));
      EXPECT_EQ("here", e.location.value_or(""));
      ASSERT_NE(nullptr, e.details);
      EXPECT_EQ("1450", e.details->Find("row")->head);
    }
  }
  TMapBuilder far(*map, 2, "here");
  EXPECT_THROW(far.Add(rows.values.data() + 3 * 500, static_cast<const TLabelList*>(nullptr), 1, 0), TException);
}

// A run of one label is what as many rows of it give, bit for bit: whole
// numbers in one addition, anything else (fractions, sums beyond 2^52, a
// fractional sum before the run, negative zero) as the rows add.
TEST(MapBuilderTest, ARunOfALabelAddsAsItsRowsDo) {
  auto map = LatticeMap();
  struct TStep {
    double weight;
    long long count;
  };
  const std::vector<std::vector<TStep>> cases = {
      {{1, 1000}},
      {{0.1, 1000}},
      {{1, 3}, {0.1, 7}, {1, 50}},
      {{0.5, 1}, {3, 100}},
      {{4503599627370496.0, 1}, {1, 5}},  // 2^52 and more: ones no longer add
      {{9007199254740992.0, 1}, {1, 3}},
      {{-0.0, 4}, {0.0, 2}, {-0.0, 1}},
      {{-2, 10}, {0.3, 3}, {-2, 10}},
      {{1e300, 1}, {1e300, 1}, {1e308, 3}},  // to infinity, as the rows go
  };
  for (const auto& steps : cases) {
    TMapBuilder byRun(*map, 1, "here");
    TMapBuilder byRow(*map, 1, "here");
    TFirstLabel label;
    label.present = true;
    label.hasText = true;
    label.text = "x";
    for (const TStep& step : steps) {
      label.weight = step.weight;
      byRun.Win(7, label, step.count);
      for (long long k = 0; k < step.count; ++k) byRow.Win(7, label);
    }
    const std::unique_ptr<Data> run(byRun.Table());
    const std::unique_ptr<Data> row(byRow.Table());
    EXPECT_EQ(ExactText(*row), ExactText(*run)) << steps.front().weight;
  }
}

// Winners are Add's, with its records.
TEST(MapBuilderTest, WinnersAreThoseAddUses) {
  auto map = LatticeMap();
  TRows rows = LatticeRows(900);
  TMapBuilder added(*map, 3, "here");
  added.Add(rows.values.data(), rows.labels.data(), 900, 0);
  TMapBuilder found(*map, 3, "here");
  const std::vector<int> winners = found.Winners(rows.values.data(), 900, 0);
  ASSERT_EQ(900u, winners.size());
  for (int r = 0; r < 900; ++r) found.Win(winners[static_cast<std::size_t>(r)], &rows.labels[r]);
  const std::unique_ptr<Data> a(added.Table());
  const std::unique_ptr<Data> b(found.Table());
  EXPECT_EQ(ExactText(*a), ExactText(*b));
  rows.values[3 * 600] = std::numeric_limits<double>::infinity();
  try {
    found.Winners(rows.values.data(), 900, 100);
    FAIL() << "no record";
  } catch (const TException& e) {
    EXPECT_EQ("700", e.details->Find("row")->head);
  }
}

// Where no thread can be started, the caller's thread searches every share
// of every block (the same builder, block after block) and the table is
// BuildMap's.
TEST(MapBuilderDeathTest, SearchesInTheCallersThreadWhereNoThreadCanBeStarted) {
  auto map = LatticeMap();
  const int count = 3000;
  TRows rows = LatticeRows(count);
  Data table(count, 3, 0, true);
  for (int r = 0; r < count; ++r) {
    TLabelList copy = rows.labels[static_cast<std::size_t>(r)];
    table.AppendRow(rows.values.data() + 3 * r, nullptr, std::move(copy));
  }
  const std::unique_ptr<Data> expected(map->BuildMap(&table, nullptr));
  const std::string text = ExactText(*expected);
  EXPECT_EXIT(
      {
        if (!StartNoThreads()) std::_Exit(2);
        TMapBuilder builder(*map, 4, "here");
        for (int first = 0; first < count; first += 1000)
          builder.Add(rows.values.data() + 3 * first, rows.labels.data() + first, 1000, first);
        const std::unique_ptr<Data> built(builder.Table());
        std::_Exit(ExactText(*built) == text ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

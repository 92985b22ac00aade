#include "LabelRuns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Data.h"
#include "KohonenNetwork.h"
#include "MapBuilder.h"

namespace {

std::unique_ptr<TKohonenNetwork> SmallMap() {
  const int grid[] = {2, 3};
  return std::make_unique<TKohonenNetwork>(2, 2, grid);
}

std::string ExactText(const TMapBuilder& builder) {
  const std::unique_ptr<Data> table(builder.Table());
  std::string text;
  char number[64];
  for (int r = 0; r < table->GetNumRows(); ++r) {
    const TLabelList* list = nullptr;
    table->GetLabels(r, list);
    if (list == nullptr) continue;
    for (const TLabel& label : *list) {
      std::snprintf(number, sizeof number, "%a", label.weight);
      text += std::to_string(r) + " " + label.text.value_or("-") + "=" + number + "\n";
    }
  }
  return text;
}

struct TWin {
  int unit;
  const char* text;
  double weight;
};

// Rows of two shares, with weights whose sums depend on where they start
// (fractions after whole numbers, a text in both shares, negative zero).
const std::vector<TWin> kFirst = {{0, "a", 0.1}, {0, "b", 1},    {5, "a", 1},
                                  {0, "a", 0.2}, {3, "c", -0.0}, {0, "a", 0.2}};
const std::vector<TWin> kSecond = {{0, "b", 1}, {0, "b", 1},   {0, "a", 0.3}, {0, "d", 2.5},
                                   {5, "a", 1}, {3, "c", 0.0}, {0, "b", 0.7}, {0, "b", 1}};

void Win(TMapBuilder& builder, const TWin& win) {
  TFirstLabel label;
  label.present = true;
  label.hasText = true;
  label.text = win.text;
  label.weight = win.weight;
  builder.Win(win.unit, label);
}

// The second share's runs, added after the first share's rows, give what all
// the rows give in order, also after a trip through the bytes.
TEST(LabelRunsTest, AddAfterEarlierRowsAsTheRowsWould) {
  auto map = SmallMap();
  TMapBuilder inOrder(*map, 1, "here");
  for (const auto& rows : {kFirst, kSecond})
    for (const TWin& win : rows) Win(inOrder, win);

  TLabelRuns runs(6);
  for (const TWin& win : kSecond) runs.Add(win.unit, win.text, win.weight);
  TLabelRuns parsed(6);
  ASSERT_TRUE(TLabelRuns::Parse(runs.Serialize(), 6, parsed));
  for (const TLabelRuns* second : {&runs, &parsed}) {
    TMapBuilder shared(*map, 1, "here");
    for (const TWin& win : kFirst) Win(shared, win);
    second->AddTo(shared);
    EXPECT_EQ(ExactText(inOrder), ExactText(shared));
  }
}

// Bytes cut short, grown, or with a count or text id out of range are
// refused, whatever they claim.
TEST(LabelRunsTest, RefusesBytesItDidNotWrite) {
  TLabelRuns runs(6);
  for (const TWin& win : kSecond) runs.Add(win.unit, win.text, win.weight);
  const std::string bytes = runs.Serialize();
  TLabelRuns parsed(6);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(TLabelRuns::Parse(bytes.substr(0, cut), 6, parsed)) << cut;
  EXPECT_FALSE(TLabelRuns::Parse(bytes + "x", 6, parsed));
  EXPECT_FALSE(TLabelRuns::Parse(bytes, 5, parsed));
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string bad = bytes;
    bad[at] = '\xff';
    TLabelRuns any(6);
    TLabelRuns::Parse(bad, 6, any);  // must neither crash nor allocate without bound
  }
}

}  // namespace

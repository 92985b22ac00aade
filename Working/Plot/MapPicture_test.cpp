#include "MapPicture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ColourScale.h"
#include "Data.h"
#include "InputFile.h"
#include "MapGrid.h"
#include "ParseTools.h"
#include "TestFiles.h"
#include "TestXml.h"

namespace {

// The 2 x 3 map of testdata/map_2x3.wts (its U-matrix 5/2 7/3 4 / 5/2 3 5),
// with the labels of map_2x3.map or the rows of rows_2x3.csv (named columns
// "size" and "zero").
TMapSummary Map2x3(bool mapFile, bool rows) {
  const std::unique_ptr<TKohonenNetwork> map = LoadMapFile(TESSEL_TESTDATA "/map_2x3.wts");
  TMapSummary s = SummarizeMap(TCodebook::Read(*map, "test"));
  if (mapFile) {
    Data* table = nullptr;
    EXPECT_EQ(0, FileTools().LoadDataSet(TESSEL_TESTDATA "/map_2x3.map", &table));
    const std::unique_ptr<Data> owned(table);
    TakeMapTable(s, *table);
  }
  if (rows) {
    const TOpenedTable source = OpenTable(TESSEL_TESTDATA "/rows_2x3.csv", TTableOptions());
    ProjectRows(s, *source.rows, !mapFile);
    s.inputNames = {"size", "zero"};
  }
  return s;
}

// A map of one input on `grid` whose unit i has weight i * i.
TMapSummary Squares(std::vector<int> grid) {
  int units = 1;
  for (const int g : grid) units *= g;
  const auto map = std::make_unique<TKohonenNetwork>(1, static_cast<int>(grid.size()), grid.data());
  TCodebook book = TCodebook::Read(*map, "test");
  for (int i = 0; i < units; ++i) book.Unit(i)[0] = static_cast<double>(i) * i;
  return SummarizeMap(std::move(book));
}

TPictureOptions Kinds(bool umatrix, bool hits, bool labels, bool planes, bool full = false) {
  TPictureOptions o;
  o.umatrix = umatrix;
  o.hits = hits;
  o.labels = labels;
  o.planes = planes;
  o.fullUMatrix = full;
  return o;
}

// The unit cells of a picture: per section (data-kind) and unit coordinates,
// how many cells and the fill of the last.
struct TCells {
  std::map<std::string, std::map<std::string, int>> count;
  std::map<std::string, std::map<std::string, std::string>> fill;
};

TCells UnitCells(const std::string& svg) {
  TCells cells;
  std::string kind;
  for (const TXmlElement& e : TXmlReader(svg).Read()) {
    if (e.name == "g" && e.attributes.count("data-kind")) kind = e.attributes.at("data-kind");
    const auto unit = e.attributes.find("data-unit");
    if (unit == e.attributes.end()) continue;
    EXPECT_EQ("rect", e.name);
    ++cells.count[kind][unit->second];
    cells.fill[kind][unit->second] = e.attributes.at("fill");
  }
  return cells;
}

struct GoldenCase {
  const char* name;
  bool mapFile, rows;
  TPictureOptions options;
  const char* golden;
  bool html = false;
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class MapPictureGoldenTest : public testing::TestWithParam<GoldenCase> {};

// Each kind of picture of the tiny map, byte for byte; the same bytes on a
// second drawing.
TEST_P(MapPictureGoldenTest, DrawsTheGoldenPicture) {
  const GoldenCase& c = GetParam();
  const TMapSummary s = Map2x3(c.mapFile, c.rows);
  const std::string text = c.html ? DrawHtml(s, c.options) : DrawSvg(s, c.options);
  EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.golden), text);
  EXPECT_EQ(text, c.html ? DrawHtml(s, c.options) : DrawSvg(s, c.options));
}

TPictureOptions Titled(TPictureOptions o, const char* title) {
  o.title = title;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MapPictureGoldenTest,
    testing::Values(
        GoldenCase{"UMatrix", false, false, Kinds(true, false, false, false), "umatrix.golden.svg"},
        GoldenCase{"UMatrixFull", true, false, Kinds(true, false, true, false, true),
                   "umatrix_full.golden.svg"},
        GoldenCase{"Hits", false, true, Kinds(false, true, false, false), "hits.golden.svg"},
        GoldenCase{"Labels", true, false, Titled(Kinds(false, false, true, false), "cats & dogs"),
                   "labels.golden.svg"},
        GoldenCase{"Planes", false, true, Kinds(false, false, false, true), "planes.golden.svg"},
        GoldenCase{"Page", true, true, Kinds(true, true, true, false), "page.golden.html", true}));

// Every kind: well-formed XML, and in every section one cell per unit that
// carries the unit's coordinates.
TEST(MapPicture, EverySectionHasOneCellPerUnit) {
  const TMapSummary s = Map2x3(true, true);
  for (const bool full : {false, true}) {
    const TCells cells = UnitCells(DrawSvg(s, Kinds(true, true, true, true, full)));
    ASSERT_EQ(3u, cells.count.size());  // hits, labels, and the two planes share "plane"
    for (const auto& [kind, units] : cells.count) {
      SCOPED_TRACE(kind);
      std::map<std::string, int> expected;
      for (const char* u : {"0 0", "0 1", "0 2", "1 0", "1 1", "1 2"})
        expected[u] = kind == "plane" ? 2 : 1;
      EXPECT_EQ(expected, units);
    }
  }
}

// The colour of each unit is the scale's at its U-matrix value, placed
// between 7/3 and 5: by hand, 5/2 sits at 1/16 (#461768), 7/3 at 0, 4 at 5/8
// (#2dae7f: 44.75, 173.625, 127 between #1f9e89 and #35b779) and 5 at 1. 3
// would sit at 1/4, but in doubles (3 - 7/3) / (5 - 7/3) is
// 0.24999999999999994, so its green, 81.5 at 1/4 exactly (#3b528a), falls
// just short and rounds down: #3b518a.
TEST(MapPicture, ColoursEachUnitByItsUMatrixValue) {
  const TCells cells = UnitCells(DrawSvg(Map2x3(false, false), Kinds(true, false, false, false)));
  const std::map<std::string, std::string> expected = {{"0 0", "#461768"}, {"0 1", "#440154"},
                                                       {"0 2", "#2dae7f"}, {"1 0", "#461768"},
                                                       {"1 1", "#3b518a"}, {"1 2", "#fde725"}};
  EXPECT_EQ(expected, cells.fill.at("umatrix"));
}

// A 1-D map is one strip, left to right; a 3-D map one panel per value of
// its first coordinate, each its last two, under one scale.
TEST(MapPicture, DrawsStripsAndPanels) {
  const auto elements = [](const std::string& svg) { return TXmlReader(svg).Read(); };
  std::map<std::string, std::pair<int, int>> at;
  for (const TXmlElement& e : elements(DrawSvg(Squares({4}), Kinds(true, false, false, false))))
    if (e.attributes.count("data-unit"))
      at[e.attributes.at("data-unit")] = {std::stoi(e.attributes.at("x")),
                                          std::stoi(e.attributes.at("y"))};
  ASSERT_EQ(4u, at.size());
  for (int c = 1; c < 4; ++c) {
    EXPECT_EQ(at["0"].second, at[std::to_string(c)].second);
    EXPECT_LT(at[std::to_string(c - 1)].first, at[std::to_string(c)].first);
  }

  int panels = 0, cells = 0;
  std::string caption;
  for (const TXmlElement& e :
       elements(DrawSvg(Squares({3, 2, 4}), Kinds(true, false, false, false)))) {
    panels += e.name == "g" && e.attributes.count("class") && e.attributes.at("class") == "panel";
    cells += e.attributes.count("data-unit") ? 1 : 0;
    if (e.name == "text" && e.text.find("\xC2\xB7") != std::string::npos) caption = e.text;
  }
  EXPECT_EQ(3, panels);
  EXPECT_EQ(24, cells);
  EXPECT_EQ("2 \xC2\xB7 \xC2\xB7", caption);
}

TEST(MapPicture, RefusesWhatItCannotDraw) {
  struct Case {
    const char* name;
    TMapSummary summary;
    TPictureOptions options;
    const char* message;
  };
  TMapSummary hitsOnly = Squares({2, 2});
  hitsOnly.hits = {1, 0, 0, 2};
  Case cases[] = {
      {"nothing", Squares({2, 2}), Kinds(false, false, false, false),
       "nothing to draw: ask for umatrix, hits, labels or planes"},
      {"hits unknown", Squares({2, 2}), Kinds(true, true, false, false),
       "hits need a map file or a data file"},
      {"labels unknown", hitsOnly, Kinds(true, false, true, false),
       "labels need a map file or a data file with labels"},
      {"65 panels", Squares({65, 1, 1}), Kinds(true, false, false, false),
       "the map's grid makes 65 panels (one per value of its leading coordinates); at most 64 are "
       "drawn"},
      {"too many cells", Squares({1024, 1025}), Kinds(true, false, false, false),
       "the picture would draw more than 1048576 cells (1049600 units in 1 sections); ask for "
       "fewer kinds"},
      {"too many cells in all", Squares({1024, 512}), Kinds(true, false, false, false, true),
       "the picture would draw more than 1048576 cells (524288 units in 1 sections); ask for fewer "
       "kinds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DrawSvg(c.summary, c.options);
      ADD_FAILURE() << "drawn";
    } catch (const TPictureRefusal& r) {
      EXPECT_EQ(c.message, r.message);
    }
  }
  // 64 panels are drawn.
  EXPECT_NO_THROW(DrawSvg(Squares({64, 1, 1}), Kinds(true, false, false, false)));
}

// Labels past the palette repeat its colours and carry their legend number.
TEST(MapPicture, NumbersLabelsPastThePalette) {
  TMapSummary s = Squares({3, 3});
  s.labels.resize(9);
  for (int i = 0; i < 9; ++i)
    s.labels[static_cast<std::size_t>(i)].AddLabel(("k" + std::to_string(i)).c_str(), 1);
  std::vector<std::string> numbers, fills;
  for (const TXmlElement& e : TXmlReader(DrawSvg(s, Kinds(false, false, true, false))).Read()) {
    if (e.name == "text" && e.attributes.count("class")) numbers.push_back(e.text);
    if (e.name == "circle" && e.attributes.count("class")) fills.push_back(e.attributes.at("fill"));
  }
  EXPECT_EQ((std::vector<std::string>{"8", "9"}), numbers);
  ASSERT_EQ(9u, fills.size());
  EXPECT_EQ(fills[0], fills[7]);
  EXPECT_EQ(fills[1], fills[8]);
  EXPECT_EQ(Hex(CategoryColour(0)), fills[0]);
}

}  // namespace

#include "MapPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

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

// A hand-made 3 x 4 map of two inputs on `topology`: unit i weighs (i, 11 - i).
// Its U-matrix, hits and labels are set by hand, so that the pictures show
// what they are given whatever UnitDistances makes of the grid: heights i / 2,
// hits i % 3 (unit 11 the most, 2), labels "a" on units 0 and 5, "b" on 6,
// and on 1 "b" 2 over "a" 1 (those of them that the grid holds).
TMapSummary Hex3x4(TTopology topology = {TGridShape::Hexagonal, false},
                   std::vector<int> grid = {3, 4}) {
  const auto map = std::make_unique<TKohonenNetwork>(2, 2, grid.data());
  map->topology = topology;
  TCodebook book = TCodebook::Read(*map, "test");
  const int units = book.Units();
  for (int i = 0; i < units; ++i) {
    book.Unit(i)[0] = i;
    book.Unit(i)[1] = units - 1 - i;
  }
  TMapSummary s = SummarizeMap(std::move(book));
  s.hits.resize(static_cast<std::size_t>(units));
  for (int i = 0; i < units; ++i) {
    s.umatrix[static_cast<std::size_t>(i)] = i / 2.0;
    s.hits[static_cast<std::size_t>(i)] = i % 3;
  }
  s.hitsCountRows = true;
  s.labels.resize(static_cast<std::size_t>(units));
  for (const auto& [unit, text, weight] : {std::tuple<std::size_t, const char*, double>{0, "a", 1},
                                           {5, "a", 1},
                                           {6, "b", 1},
                                           {1, "a", 1},
                                           {1, "b", 2}})
    if (unit < s.labels.size()) s.labels[unit].AddLabel(text, weight);
  s.inputNames = {"up", "down"};
  return s;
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

// Splits Hex3x4's units into clusters by column: 0 1 | 2 | 3, so that on a
// torus columns 0 and 3 (which touch across the wrap) differ.
std::vector<int> ColumnClusters(const std::vector<int>& grid) {
  std::vector<int> clusters;
  for (int r = 0; r < grid[0]; ++r)
    for (int c = 0; c < grid[1]; ++c) clusters.push_back(c < 2 ? 0 : c - 1);
  return clusters;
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
  TMapSummary s = Map2x3(c.mapFile, c.rows);
  if (c.options.clusters) s.clusters = {0, 0, 1, 2, 1, 1};
  const std::string text = c.html ? DrawHtml(s, c.options) : DrawSvg(s, c.options);
  EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.golden), text);
  EXPECT_EQ(text, c.html ? DrawHtml(s, c.options) : DrawSvg(s, c.options));
}

// The clusters kind too, with clusters set by the test.
TPictureOptions Clustered(TPictureOptions o) {
  o.clusters = true;
  return o;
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
        GoldenCase{"Page", true, true, Kinds(true, true, true, false), "page.golden.html", true},
        GoldenCase{"Clusters", true, false, Clustered(Kinds(true, false, true, false)), "clusters.golden.svg"},
        GoldenCase{"ClustersPage", true, false, Clustered(Kinds(false, false, false, false)),
                   "clusters_page.golden.html", true}));

class HexagonalGoldenTest : public testing::TestWithParam<GoldenCase> {};

// The hexagonal map's pictures, byte for byte (GoldenCase's map-file and
// rows flags unused): hexagons in their layout under every kind, and the
// line above that names the grid.
TEST_P(HexagonalGoldenTest, DrawsTheGoldenPicture) {
  const GoldenCase& c = GetParam();
  TMapSummary s = c.rows ? Hex3x4({TGridShape::Hexagonal, true}, {4, 3}) : Hex3x4();
  if (c.options.clusters) s.clusters = ColumnClusters(s.codebook.Grid());
  const std::string text = c.html ? DrawHtml(s, c.options) : DrawSvg(s, c.options);
  EXPECT_EQ(ReadFileText(std::string(TESSEL_TESTDATA "/") + c.golden), text);
}

INSTANTIATE_TEST_SUITE_P(
    Hexagonal, HexagonalGoldenTest,
    testing::Values(
        GoldenCase{"UMatrix", false, false, Kinds(true, false, false, false),
                   "hex_umatrix.golden.svg"},
        GoldenCase{"Hits", false, false, Kinds(false, true, false, false), "hex_hits.golden.svg"},
        GoldenCase{"Labels", false, false, Titled(Kinds(true, false, true, false), "hexagons"),
                   "hex_labels.golden.svg"},
        GoldenCase{"Planes", false, false, Kinds(false, false, false, true),
                   "hex_planes.golden.svg"},
        GoldenCase{"Page", false, false, Kinds(true, true, true, false), "hex_page.golden.html",
                   true},
        GoldenCase{"Torus", false, true, Titled(Kinds(true, false, false, false), "a torus"),
                   "hex_torus.golden.svg"},
        GoldenCase{"Clusters", false, true, Clustered(Kinds(true, false, false, false)),
                   "hex_clusters.golden.svg"}));

// The centres of a picture's hexagons (the mean of their corners) per unit,
// and the corners' extent.
struct THexagons {
  std::map<std::string, std::pair<double, double>> centre;
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  int polygons = 0;
  std::vector<std::pair<double, double>> across;  // per section of the kind, left and right
};

THexagons Hexagons(const std::string& svg, const std::string& wanted) {
  THexagons h;
  std::string kind;
  for (const TXmlElement& e : TXmlReader(svg).Read()) {
    if (e.name == "g" && e.attributes.count("data-kind")) {
      kind = e.attributes.at("data-kind");
      if (kind == wanted) h.across.emplace_back(1e9, -1e9);
    }
    if (e.name != "polygon" || kind != wanted) continue;
    ++h.polygons;
    std::istringstream points(e.attributes.at("points"));
    double sx = 0, sy = 0, x = 0, y = 0;
    char comma = 0;
    int corners = 0;
    while (points >> x >> comma >> y) {
      sx += x;
      sy += y;
      ++corners;
      h.left = std::min(h.left, x);
      h.right = std::max(h.right, x);
      h.top = std::min(h.top, y);
      h.bottom = std::max(h.bottom, y);
      h.across.back().first = std::min(h.across.back().first, x);
      h.across.back().second = std::max(h.across.back().second, x);
    }
    EXPECT_EQ(6, corners);
    h.centre[e.attributes.at("data-unit")] = {sx / corners, sy / corners};
  }
  return h;
}

// On every grid size, in every section: one hexagon per unit, no rect with a
// unit; neighbours (GridNeighbours) a pitch apart and every other pair
// farther, so no two overlap; odd rows half a pitch right; all inside the
// picture.
TEST(MapPicture, LaysHexagonsOutOnTheirGrid) {
  for (const std::vector<int>& grid :
       std::vector<std::vector<int>>{{3, 4}, {1, 5}, {6, 2}, {20, 30}, {2, 16}}) {
    SCOPED_TRACE(std::to_string(grid[0]) + " x " + std::to_string(grid[1]));
    const TMapSummary s = Hex3x4({TGridShape::Hexagonal, false}, grid);
    for (const char* kind : {"umatrix", "hits", "plane"}) {
      SCOPED_TRACE(kind);
      const std::string name = kind;
      const std::string svg =
          DrawSvg(s, Kinds(name == "umatrix", name == "hits", false, name == "plane"));
      for (const TXmlElement& e : TXmlReader(svg).Read())
        EXPECT_FALSE(e.name == "rect" && e.attributes.count("data-unit"));
      const TXmlElement root = TXmlReader(svg).Read().front();
      const double width = std::stod(root.attributes.at("width"));
      const double height = std::stod(root.attributes.at("height"));
      EXPECT_EQ("0 0 " + root.attributes.at("width") + " " + root.attributes.at("height"),
                root.attributes.at("viewBox"));
      {
        const THexagons h = Hexagons(svg, kind);
        const int units = s.codebook.Units();
        EXPECT_EQ(std::string(kind) == "plane" ? 2 * units : units, h.polygons);
        ASSERT_EQ(static_cast<std::size_t>(units), h.centre.size());
        EXPECT_GE(h.left, 0);
        EXPECT_GE(h.top, 0);
        EXPECT_LE(h.right, width);
        EXPECT_LE(h.bottom, height);
        // Sections side by side keep their gap: a panel is as wide as its hexagons reach.
        for (std::size_t k = 1; k < h.across.size(); ++k)
          if (h.across[k].first > h.across[k - 1].first) {
            EXPECT_GE(h.across[k].first - h.across[k - 1].second, 16.0);
          }
        const auto at = [&](int unit) {
          return h.centre.at(std::to_string(unit / grid[1]) + " " + std::to_string(unit % grid[1]));
        };
        const double pitch = grid[1] > 1 ? at(1).first - at(0).first : 0;
        if (grid[0] > 1) {
          EXPECT_NEAR(pitch / 2, at(grid[1]).first - at(0).first, 0.02);
        }
        for (int a = 0; a < units; ++a)
          for (int b = a + 1; b < units; ++b) {
            const double d = std::hypot(at(a).first - at(b).first, at(a).second - at(b).second);
            if (AreGridNeighbours(s.codebook.Topology(), grid, a, b))
              EXPECT_NEAR(pitch, d, 0.02) << a << " " << b;
            else
              EXPECT_GT(d, pitch * 1.7) << a << " " << b;
          }
      }
    }
  }
}

// A map that is not a flat rectangle says which it is above its sections;
// a flat rectangular one has no such line.
TEST(MapPicture, NamesTheGridOfMapsThatAreNotFlatRectangles) {
  const struct {
    TTopology topology;
    std::vector<int> grid;
    const char* line;
  } cases[] = {
      {{TGridShape::Rectangular, false}, {3, 4}, ""},
      {{TGridShape::Rectangular, true}, {3, 4}, "3 \xC3\x97 4 rectangular toroidal"},
      {{TGridShape::Hexagonal, false}, {3, 4}, "3 \xC3\x97 4 hexagonal"},
      {{TGridShape::Hexagonal, true}, {4, 3}, "4 \xC3\x97 3 hexagonal toroidal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line;
    for (const TXmlElement& e :
         TXmlReader(DrawSvg(Hex3x4(c.topology, c.grid), Kinds(true, false, false, false))).Read())
      if (e.name == "text" && e.attributes.count("class") && e.attributes.at("class") == "grid")
        line = e.text;
    EXPECT_EQ(c.line, line);
  }
  // A rectangular torus is drawn as the flat map is, one line lower.
  const std::string flat =
      DrawSvg(Hex3x4({TGridShape::Rectangular, false}), Kinds(true, false, false, false));
  const std::string torus =
      DrawSvg(Hex3x4({TGridShape::Rectangular, true}), Kinds(true, false, false, false));
  EXPECT_EQ(UnitCells(flat).fill, UnitCells(torus).fill);
}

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
       "nothing to draw: ask for umatrix, hits, labels, planes or clusters"},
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
  try {
    DrawSvg(Hex3x4(), Kinds(true, false, false, false, true));
    ADD_FAILURE() << "drawn";
  } catch (const TPictureRefusal& r) {
    EXPECT_EQ(
        "the full U-matrix, with cells between the units, is drawn for rectangular grids only; "
        "this map is hexagonal",
        r.message);
  }
  // Hits and labels of a hexagonal map with --umatrix full but no U-matrix.
  EXPECT_NO_THROW(DrawSvg(Hex3x4(), Kinds(false, true, true, false, true)));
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

// The borders of a picture's sections: per section (data-kind) each line's
// midpoint and length, from the group of class "m borders".
struct TBorder {
  double mx, my, length;
};

std::map<std::string, std::vector<TBorder>> Borders(const std::string& svg) {
  std::map<std::string, std::vector<TBorder>> borders;
  std::string kind;
  for (const TXmlElement& e : TXmlReader(svg).Read()) {
    if (e.name == "g" && e.attributes.count("data-kind")) kind = e.attributes.at("data-kind");
    if (e.name != "line") continue;
    const double x1 = std::stod(e.attributes.at("x1")), y1 = std::stod(e.attributes.at("y1"));
    const double x2 = std::stod(e.attributes.at("x2")), y2 = std::stod(e.attributes.at("y2"));
    borders[kind].push_back({(x1 + x2) / 2, (y1 + y2) / 2, std::hypot(x2 - x1, y2 - y1)});
  }
  return borders;
}

// The centre of every unit's cell in the section of `wanted`: a rect's
// middle, a hexagon's corners' mean.
std::map<int, std::pair<double, double>> CellCentres(const std::string& svg, const std::string& wanted,
                                                     const std::vector<int>& grid) {
  std::map<int, std::pair<double, double>> centres;
  std::string kind;
  for (const TXmlElement& e : TXmlReader(svg).Read()) {
    if (e.name == "g" && e.attributes.count("data-kind")) kind = e.attributes.at("data-kind");
    if (kind != wanted || !e.attributes.count("data-unit")) continue;
    std::istringstream at(e.attributes.at("data-unit"));
    int r = 0, c = 0;
    at >> r >> c;
    const int unit = r * grid[1] + c;
    if (e.name == "rect") {
      centres[unit] = {std::stod(e.attributes.at("x")) + std::stod(e.attributes.at("width")) / 2,
                       std::stod(e.attributes.at("y")) + std::stod(e.attributes.at("height")) / 2};
      continue;
    }
    std::istringstream points(e.attributes.at("points"));
    double sx = 0, sy = 0, x = 0, y = 0;
    char comma = 0;
    while (points >> x >> comma >> y) {
      sx += x;
      sy += y;
    }
    centres[unit] = {sx / 6, sy / 6};
  }
  return centres;
}

// In every section, one line per pair of grid neighbours in different
// clusters, none across the wrap: each through the middle of the two
// cells' centres and as long as the side they share.
TEST(MapPicture, DrawsABorderOnEverySideBetweenClusters) {
  const struct {
    TTopology topology;
    std::vector<int> grid;
  } cases[] = {
      {{TGridShape::Rectangular, false}, {3, 4}},
      {{TGridShape::Rectangular, true}, {3, 4}},
      {{TGridShape::Hexagonal, false}, {3, 4}},
      {{TGridShape::Hexagonal, true}, {4, 4}},
  };
  for (const auto& c : cases) {
    TMapSummary s = Hex3x4(c.topology, c.grid);
    s.clusters = ColumnClusters(c.grid);
    SCOPED_TRACE(TopologyName(c.topology));
    TPictureOptions options = Kinds(true, true, true, true);
    options.clusters = true;
    const std::string svg = DrawSvg(s, options);
    const auto borders = Borders(svg);
    ASSERT_EQ(4u, borders.size());  // hits, labels, clusters and the planes, which share "plane"
    for (const char* kind : {"hits", "labels", "clusters", "plane"}) {
      SCOPED_TRACE(kind);
      const auto centres = CellCentres(svg, kind, c.grid);
      const int units = s.codebook.Units();
      std::vector<TBorder> expected;
      double pitch = 0;
      for (int a = 0; a < units; ++a)
        for (int b = a + 1; b < units; ++b) {
          const auto& [ax, ay] = centres.at(a);
          const auto& [bx, by] = centres.at(b);
          const double apart = std::hypot(bx - ax, by - ay);
          if (AreGridNeighbours(s.codebook.Topology(), c.grid, a, b) && b == a + 1) pitch = apart;
          // Across the wrap the two cells lie far apart on the picture.
          if (s.clusters[a] != s.clusters[b] && AreGridNeighbours(s.codebook.Topology(), c.grid, a, b) &&
              apart < 1.5 * std::hypot(centres.at(1).first - centres.at(0).first, 0.0))
            expected.push_back({(ax + bx) / 2, (ay + by) / 2, 0});
        }
      const double side = c.topology.shape == TGridShape::Hexagonal ? pitch / std::sqrt(3.0) : pitch;
      std::vector<TBorder> got = borders.at(kind);
      // CellCentres keeps the last plane's cells: its borders are the second half.
      if (std::string(kind) == "plane") got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(got.size() / 2));
      ASSERT_EQ(expected.size(), got.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(expected[k].mx, got[k].mx, 0.02);
        EXPECT_NEAR(expected[k].my, got[k].my, 0.02);
        EXPECT_NEAR(side, got[k].length, 0.02);
      }
    }
  }
}

// The clusters kind: each cell in its cluster's colour, one legend line per
// cluster with its units; without clusters no borders at all.
TEST(MapPicture, ColoursUnitsByClusterWithALegend) {
  TMapSummary s = Map2x3(false, false);
  s.clusters = {0, 0, 1, 2, 1, 1};
  TPictureOptions options;
  options.clusters = true;
  const std::string svg = DrawSvg(s, options);
  const std::map<std::string, std::string> fills = {
      {"0 0", Hex(CategoryColour(0))}, {"0 1", Hex(CategoryColour(0))}, {"0 2", Hex(CategoryColour(1))},
      {"1 0", Hex(CategoryColour(2))}, {"1 1", Hex(CategoryColour(1))}, {"1 2", Hex(CategoryColour(1))}};
  EXPECT_EQ(fills, UnitCells(svg).fill.at("clusters"));
  std::vector<std::string> legend, swatches;
  bool inLegend = false;
  for (const TXmlElement& e : TXmlReader(svg).Read()) {
    if (e.name == "g" && e.attributes.count("class")) inLegend = e.attributes.at("class") == "legend";
    if (inLegend && e.name == "text") legend.push_back(e.text);
    if (e.name == "rect" && e.attributes.count("class") && e.attributes.at("class") == "swatch")
      swatches.push_back(e.attributes.at("fill"));
  }
  EXPECT_EQ((std::vector<std::string>{"cluster 0: 2 units", "cluster 1: 3 units", "cluster 2: 1 unit"}), legend);
  EXPECT_EQ((std::vector<std::string>{Hex(CategoryColour(0)), Hex(CategoryColour(1)), Hex(CategoryColour(2))}),
            swatches);
  EXPECT_EQ(std::string::npos, DrawSvg(Map2x3(false, false), Kinds(true, false, false, true)).find("<line "));
}

// Past Kelly's twenty colours the clusters repeat them and carry their
// number in every cell.
TEST(MapPicture, NumbersClustersPastThePalette) {
  TMapSummary s = Squares({3, 8});
  for (int i = 0; i < 24; ++i) s.clusters.push_back(23 - i < 21 ? 23 - i : 20);
  std::vector<int> order(s.clusters);
  TPictureOptions options;
  options.clusters = true;
  std::vector<std::string> numbers;
  std::map<std::string, std::string> fills = UnitCells(DrawSvg(s, options)).fill.at("clusters");
  for (const TXmlElement& e : TXmlReader(DrawSvg(s, options)).Read())
    if (e.name == "text" && e.attributes.count("class")) numbers.push_back(e.text);
  ASSERT_EQ(24u, numbers.size());
  EXPECT_EQ("20", numbers[0]);
  EXPECT_EQ("0", numbers[23]);
  EXPECT_EQ(Hex(ClusterColour(0, 21)), fills.at("2 7"));
  EXPECT_EQ(fills.at("2 7"), fills.at("0 0"));  // clusters 0 and 20
  EXPECT_EQ("#f3c300", fills.at("2 7"));
}

TEST(MapPicture, RefusesClustersItCannotDraw) {
  TMapSummary none = Squares({2, 2});
  TMapSummary short_ = Squares({2, 2});
  short_.clusters = {0, 0, 1};
  TMapSummary beyond = Squares({2, 2});
  beyond.clusters = {0, 0, 4, 1};
  TPictureOptions options;
  options.clusters = true;
  const std::pair<const TMapSummary*, const char*> cases[] = {
      {&none, "clusters need a cluster file"},
      {&short_, "the clusters are not one per unit of the map"},
      {&beyond, "a cluster number is outside 0 .. the units less one"}};
  for (const auto& [summary, message] : cases) {
    SCOPED_TRACE(message);
    try {
      DrawSvg(*summary, options);
      ADD_FAILURE() << "drawn";
    } catch (const TPictureRefusal& r) {
      EXPECT_EQ(message, r.message);
    }
  }
}

}  // namespace

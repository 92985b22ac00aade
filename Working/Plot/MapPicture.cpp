/*
 * Draws a summarised map as an SVG picture, alone or inside an HTML page with tooltips. The
 * TPicture constructor refuses requests it cannot draw, has Plan list the sections, and prepares
 * the scales, label totals and cluster sizes that the sections share. Svg then lays out the
 * sections, wraps them into rows and writes them one after another. Within a section each panel
 * gets its cells, then its markers, then the cluster borders, and the legend comes last. The
 * drawing methods only read the sizes and corners in TSection, so Layout and the placing in Svg
 * must run before them.
 */
#include "MapPicture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ColourScale.h"
#include "LabelText.h"
#include "SvgText.h"
#include "UMatrix.h"

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 16;              // between sections, and between panels
constexpr int kTitleHeight = 28;      // the picture's title
constexpr int kSubtitleHeight = 20;   // the grid's size and topology, when not flat rectangular
constexpr int kHeadHeight = 20;       // a section's title
constexpr int kCaptionHeight = 16;    // a panel's coordinates
constexpr int kLineHeight = 16;       // a legend line
constexpr int kBarLegendHeight = 28;  // a colour bar with its low and high values
constexpr int kBarGap = 8;            // between a marker legend and the bar below it
constexpr int kCharWidth = 7;         // a guess at 12 px sans-serif, for the layout only
constexpr int kRowWidth = 960;        // sections wrap beyond this, unless one is wider
constexpr int kBarWidth = 160;        // a scale's colour bar
const char* const kPlainFill = "#eeeeee";
const double kRowStep = std::sqrt(3.0) / 2.0;  // hexagonal rows apart, in pitches

// The map's panels: its last two dimensions (a 1-D map: one row), one panel
// per value of the leading coordinates.
struct TPanels {
  int rows = 1, columns = 1, count = 1;
};

// A grid of {2, 3, 4, 5} gives 5 columns, 4 rows and 2 * 3 = 6 panels; with one or two dimensions
// the loop does not run and there is one panel. The grid must not be empty, since its last size is
// read unconditionally.
TPanels PanelsOf(const std::vector<int>& grid) {
  TPanels p;
  const std::size_t dims = grid.size();
  p.columns = grid[dims - 1];
  p.rows = dims >= 2 ? grid[dims - 2] : 1;
  p.count = 1;
  for (std::size_t d = 0; d + 2 < dims; ++d) p.count *= grid[d];
  return p;
}

// What fills a section's cells; the overlay below is what is drawn on top of them.
enum class TLayer { UMatrix, Plain, Plane, Clusters };
enum class TOverlay { None, Hits, Labels };

// One titled part of the picture. Plan sets what it shows and its pitch, Layout the sizes, and Svg
// the corner.
struct TSection {
  const char* kind;
  std::string title;
  TLayer layer;
  TOverlay overlay;
  bool full = false;
  // The input whose weights a plane shows, counted from 0; -1 in the other layers.
  int input = -1;
  int pitch = 0;  // pixels between neighbouring units' centres
  // The layout, relative to the section's corner.
  int panelWidth = 0, panelHeight = 0, perRow = 1;
  int width = 0, height = 0, legendTop = 0;
  int x = 0, y = 0;  // the corner in the picture
};

// The size markers are drawn to: the distance between units, less on a full
// U-matrix.
double MarkerSize(const TSection& s) { return s.full ? 0.75 * s.pitch : s.pitch; }

// A hexagonal cell is pointy-top, its flat sides a pitch apart so that
// neighbours share a side: its corners lie pitch / sqrt(3) from its centre.
double HexRadius(const TSection& s) { return s.pitch / std::sqrt(3.0); }

// The grid's sizes and topology, above the sections of a map that is not a
// flat rectangle, so that a torus is not read as a flat map.
std::string GridSubtitle(const TCodebook& codebook) {
  // Svg reserves no line for an empty subtitle.
  if (codebook.Topology().Plain()) return std::string();
  std::string text;
  for (const int g : codebook.Grid())
    text += (text.empty() ? "" : " \xC3\x97 ") + std::to_string(g);
  return text + " " + TopologyName(codebook.Topology());
}

// Counts bytes, so a character that takes several bytes is reckoned wider than it is drawn.
int TextWidth(const std::string& text) { return static_cast<int>(text.size()) * kCharWidth; }

// Where ClusterColour repeats, a cluster's cells and legend line carry its
// number too.
bool NumbersClusters(std::size_t clusters) { return clusters > static_cast<std::size_t>(kClusterColours); }

// Keeps references to the summary and the options, not copies, so both must outlive it; DrawSvg
// and DrawHtml use it as a temporary within one expression.
class TPicture {
 public:
  TPicture(const TMapSummary& summary, const TPictureOptions& options, bool tooltips);
  std::string Svg();

 private:
  void Plan();
  void Layout(TSection& s) const;
  int OverlayLegendHeight(const TSection& s) const;
  int LegendHeight(const TSection& s) const;
  int LegendWidth(const TSection& s) const;
  void DrawSection(TSvgText& svg, const TSection& s);
  void DrawCells(TSvgText& svg, const TSection& s, int panel, int px, int py);
  void DrawOverlay(TSvgText& svg, const TSection& s, int panel, int px, int py);
  void DrawBorders(TSvgText& svg, const TSection& s, int panel, int px, int py);
  void DrawLegend(TSvgText& svg, const TSection& s, int lx, int ly);
  void DrawScaleLegend(TSvgText& svg, const TColourScale& scale, int lx, int ly);
  void Cell(TSvgText& svg, int unit, double x, double y, int size, const std::string& fill,
            const TSection& s);
  void HexCell(TSvgText& svg, int unit, double cx, double cy, const std::string& fill,
               const TSection& s);
  void CellTitle(TSvgText& svg, int unit, const TSection& s);
  // The centre of unit (r, c) of a panel whose corner is at (px, py).
  void Centre(const TSection& s, int r, int c, int px, int py, double& cx, double& cy) const;
  std::string Coordinates(int unit) const;
  std::string ClusterLegendText(std::size_t cluster) const;
  TRgb ClusterFill(int unit) const;
  const std::string& Tooltip(int unit);
  TColourScale PlaneScale(int input) const;

  const TMapSummary& summary_;
  const TPictureOptions& options_;
  const bool tooltips_;
  const std::vector<int>& grid_;
  const TPanels panels_;
  const bool hexagonal_;
  const std::string subtitle_;
  // One scale for all panels and all sections, so that the same colour means the same value
  // wherever the plain U-matrix is shown.
  TColourScale umatrixScale_;
  // Filled, with its scale, only when the full U-matrix is asked for.
  TFullUMatrix full_;
  TColourScale fullScale_;
  // The order here decides a label's colour and, from the eighth label on, the number drawn with
  // it.
  std::vector<TLabel> totals_;
  std::vector<int> unitLabel_;  // per unit its heaviest label's place in totals_, or -1
  // One text per unit, built on first use and shared by the sections; left empty when tooltips are
  // off.
  std::vector<std::string> tooltips_text_;
  // The largest finite hit value, whose circle gets the full radius; 0 when there is none.
  double mostHits_ = 0.0;
  std::vector<int> clusterSizes_;  // units per cluster; empty without clusters
  std::vector<TSection> sections_;
  int width_ = 0, height_ = 0;
};

TPicture::TPicture(const TMapSummary& summary, const TPictureOptions& options, bool tooltips)
    : summary_(summary),
      options_(options),
      tooltips_(tooltips),
      grid_(summary.codebook.Grid()),
      panels_(PanelsOf(summary.codebook.Grid())),
      hexagonal_(summary.codebook.Topology().shape == TGridShape::Hexagonal),
      subtitle_(GridSubtitle(summary.codebook)),
      umatrixScale_(TColourScale::Spanning(summary.umatrix)),
      fullScale_(0.0, 0.0) {
  if (!options.umatrix && !options.hits && !options.labels && !options.planes && !options.clusters)
    throw TPictureRefusal{"nothing to draw: ask for umatrix, hits, labels, planes or clusters"};
  if (options.hits && summary.hits.empty())
    throw TPictureRefusal{"hits need a map file or a data file"};
  if (options.labels && summary.labels.empty())
    throw TPictureRefusal{"labels need a map file or a data file with labels"};
  if (options.clusters && summary.clusters.empty())
    throw TPictureRefusal{"clusters need a cluster file"};
  // Checked whenever the summary has clusters, even if no cluster section is asked for, because
  // DrawSection then draws borders over every section.
  if (!summary.clusters.empty()) {
    if (static_cast<long long>(summary.clusters.size()) != summary.codebook.Units())
      throw TPictureRefusal{"the clusters are not one per unit of the map"};
    for (const int c : summary.clusters) {
      // Later code uses these numbers as indexes, and the upper bound keeps clusterSizes_ to at
      // most one entry per unit.
      if (c < 0 || c >= summary.codebook.Units())
        throw TPictureRefusal{"a cluster number is outside 0 .. the units less one"};
      // The vector grows to the highest number seen, so a number no unit has still counts as a
      // cluster: {0, 2, 2} gives sizes 1, 0 and 2.
      if (static_cast<std::size_t>(c) >= clusterSizes_.size())
        clusterSizes_.resize(static_cast<std::size_t>(c) + 1, 0);
      ++clusterSizes_[static_cast<std::size_t>(c)];
    }
  }
  if (panels_.count > kMaxPanels)
    throw TPictureRefusal{"the map's grid makes " + std::to_string(panels_.count) +
                          " panels (one per value of its leading coordinates); at most " +
                          std::to_string(kMaxPanels) + " are drawn"};
  if (hexagonal_ && options.umatrix && options.fullUMatrix)
    throw TPictureRefusal{
        "the full U-matrix, with cells between the units, is drawn for rectangular grids only; "
        "this map is hexagonal"};
  // Plan throws when there are too many cells to draw, so it runs before the full U-matrix is
  // computed.
  Plan();
  if (options.umatrix && options.fullUMatrix) {
    full_ = FullUMatrix(summary.codebook);
    fullScale_ = TColourScale::Spanning(full_.cells);
  }
  if (!summary.labels.empty()) {
    totals_ = LabelTotals(summary);
    // From a label's text to its place in totals_. The lookup below uses at, which throws for a
    // text that is not there.
    std::unordered_map<std::string, int> place;
    for (std::size_t k = 0; k < totals_.size(); ++k)
      place.emplace(*totals_[k].text, static_cast<int>(k));
    unitLabel_.assign(summary.labels.size(), -1);
    for (std::size_t i = 0; i < summary.labels.size(); ++i) {
      // A negative result leaves the unit at -1, and DrawOverlay then draws no marker for it.
      const int best = DominantLabel(summary.labels[i]);
      if (best >= 0) unitLabel_[i] = place.at(*summary.labels[i].labels[best].text);
    }
  }
  // An infinite value must not become the maximum: every finite share of it would be 0 and those
  // circles would vanish.
  for (const double h : summary.hits)
    if (std::isfinite(h) && h > mostHits_) mostHits_ = h;
  if (tooltips_) tooltips_text_.resize(static_cast<std::size_t>(summary.codebook.Units()));
}

// Lists the sections in the order they are drawn, then adds up their cells. When the U-matrix is
// wanted together with hits or labels, it becomes the background of those sections and gets none
// of its own.
void TPicture::Plan() {
  const int longest = std::max(panels_.rows, panels_.columns);
  // Clearing the lowest bit makes the pitch even, so that the half-pitch cells of a full U-matrix
  // are whole pixels: a longest side of 25 gives 480 / 25 = 19, then 18. A side of 100 is held at
  // 4, a side of 10 at 32.
  int pitch = std::clamp(480 / longest, 4, 32) & ~1;
  const bool full = options_.umatrix && options_.fullUMatrix;
  const char* umatrixTitle = full ? "U-matrix (full)" : "U-matrix";
  const auto add = [&](const char* kind, std::string title, TLayer layer, TOverlay overlay,
                       int input, int sectionPitch) {
    TSection s{kind, std::move(title), layer, overlay};
    s.full = layer == TLayer::UMatrix && full;
    s.input = input;
    s.pitch = sectionPitch;
    sections_.push_back(std::move(s));
  };
  if (options_.umatrix) {
    if (!options_.hits && !options_.labels)
      add("umatrix", umatrixTitle, TLayer::UMatrix, TOverlay::None, -1, pitch);
    if (options_.hits)
      add("hits", std::string("hits over the ") + umatrixTitle, TLayer::UMatrix, TOverlay::Hits, -1,
          pitch);
    if (options_.labels)
      add("labels", std::string("labels over the ") + umatrixTitle, TLayer::UMatrix,
          TOverlay::Labels, -1, pitch);
  } else {
    if (options_.hits) add("hits", "hits", TLayer::Plain, TOverlay::Hits, -1, pitch);
    if (options_.labels) add("labels", "labels", TLayer::Plain, TOverlay::Labels, -1, pitch);
  }
  if (options_.clusters) add("clusters", "clusters", TLayer::Clusters, TOverlay::None, -1, pitch);
  if (options_.planes) {
    // Planes are drawn at half the pitch, which can be odd: 18 gives 9.
    const int planePitch = std::max(2, pitch / 2);
    for (int j = 0; j < summary_.codebook.Inputs(); ++j) {
      // An input without a name is called by its number counted from 1, so j = 0 becomes "input
      // 1".
      std::string name = static_cast<std::size_t>(j) < summary_.inputNames.size()
                             ? summary_.inputNames[static_cast<std::size_t>(j)]
                             : "input " + std::to_string(j + 1);
      add("plane", std::move(name), TLayer::Plane, TOverlay::None, j, planePitch);
    }
  }

  long long cells = 0;
  const long long units = summary_.codebook.Units();
  // A full panel also has cells between the units: 4 rows by 5 columns make 7 * 9 = 63 cells
  // instead of 20. The LL factors carry the product out in long long.
  const long long fullCells = static_cast<long long>(panels_.count) * (2LL * panels_.rows - 1) *
                              (2LL * panels_.columns - 1);
  for (const TSection& s : sections_) {
    cells += s.full ? fullCells : units;
    if (cells > kMaxCells)
      throw TPictureRefusal{"the picture would draw more than " + std::to_string(kMaxCells) +
                            " cells (" + std::to_string(units) + " units in " +
                            std::to_string(sections_.size()) + " sections); ask for fewer kinds"};
  }
}

int TPicture::OverlayLegendHeight(const TSection& s) const {
  switch (s.overlay) {
    case TOverlay::Hits:
      // Room for the largest circle, 0.9 of the marker size across, and 4 pixels more: a size of
      // 32 gives 29 + 4 = 33.
      return std::max(kLineHeight, static_cast<int>(std::ceil(0.9 * MarkerSize(s))) + 4);
    case TOverlay::Labels:
      // The extra line explains the ring around units with several labels.
      return kLineHeight * (static_cast<int>(totals_.size()) + 1);
    case TOverlay::None:
      break;
  }
  return 0;
}

// A colour bar takes 28 pixels; under markers drawn over the U-matrix, the
// U-matrix keeps its bar, below the markers' legend.
int TPicture::LegendHeight(const TSection& s) const {
  // Must come before the overlay test: a cluster section has no overlay and would otherwise get
  // only the height of a colour bar. These heights have to agree with what DrawLegend draws, since
  // Layout reserves the space from them.
  if (s.layer == TLayer::Clusters) return kLineHeight * static_cast<int>(clusterSizes_.size());
  if (s.overlay == TOverlay::None) return kBarLegendHeight;
  const int overlay = OverlayLegendHeight(s);
  return s.layer == TLayer::UMatrix ? overlay + kBarGap + kBarLegendHeight : overlay;
}

int TPicture::LegendWidth(const TSection& s) const {
  int width = kBarWidth;
  if (s.overlay == TOverlay::Labels) {
    for (std::size_t k = 0; k < totals_.size(); ++k)
      width = std::max(width, 40 + TextWidth(DecodeLabel(*totals_[k].text) + "  " +
                                             NumberText(totals_[k].weight)));
  }
  if (s.layer == TLayer::Clusters)
    for (std::size_t k = 0; k < clusterSizes_.size(); ++k)
      width = std::max(width, 40 + TextWidth(ClusterLegendText(k)));
  return width + 40;
}

void TPicture::Layout(TSection& s) const {
  // On a full U-matrix the pitch still separates units, but each cell is half as wide: 5 columns
  // at pitch 32 make 9 cells of 16, or 144 pixels.
  const int cell = s.full ? s.pitch / 2 : s.pitch;
  s.panelWidth = s.full ? (2 * panels_.columns - 1) * cell : panels_.columns * cell;
  s.panelHeight = s.full ? (2 * panels_.rows - 1) * cell : panels_.rows * cell;
  if (hexagonal_) {
    // Odd rows stand half a cell right; rows are 3/2 corner radii apart and
    // the top and bottom rows' corners stick out by one radius.
    const double radius = HexRadius(s);
    // The half cell for odd rows is rounded up, which matters for the odd pitch a plane can have:
    // 9 gives 5.
    s.panelWidth = panels_.columns * s.pitch + (panels_.rows > 1 ? (s.pitch + 1) / 2 : 0);
    // Three rows at pitch 32 have a radius of 18.48, so the height is 36.95 + 55.43, rounded up to
    // 93.
    s.panelHeight = static_cast<int>(std::ceil(2.0 * radius + 1.5 * radius * (panels_.rows - 1)));
  }
  if (panels_.count > 1) s.panelHeight += kCaptionHeight;
  // n panels take n widths and n - 1 gaps, so one gap is added to both sides of the division: a
  // width of 144 gives 976 / 160 = 6 per row. A panel wider than the row still gets a row to
  // itself.
  s.perRow = std::max(1, std::min(panels_.count, (kRowWidth + kGap) / (s.panelWidth + kGap)));
  const int rowsOfPanels = (panels_.count + s.perRow - 1) / s.perRow;
  const int panelsWidth = s.perRow * s.panelWidth + (s.perRow - 1) * kGap;
  // panelHeight already includes the caption at this point, as DrawSection assumes when it steps
  // from one row of panels to the next.
  s.legendTop = kHeadHeight + rowsOfPanels * s.panelHeight + (rowsOfPanels - 1) * kGap + 8;
  s.height = s.legendTop + LegendHeight(s);
  s.width = std::max({panelsWidth, LegendWidth(s), TextWidth(s.title)});
}

// Splits the unit number from the last dimension, which varies fastest, to the first: on a grid of
// {2, 3, 4}, unit 18 leaves 18 % 4 = 2, then 4 % 3 = 1, then 1, and reads "1 1 2".
std::string TPicture::Coordinates(int unit) const {
  std::string text;
  std::vector<int> c(grid_.size());
  // d is unsigned, so the test comes before the decrement: the loop handles d = 0 and then stops
  // without wrapping into the body.
  for (std::size_t d = grid_.size(); d-- > 0;) {
    c[d] = unit % grid_[d];
    unit /= grid_[d];
  }
  for (std::size_t d = 0; d < c.size(); ++d) {
    if (d > 0) text += ' ';
    text += std::to_string(c[d]);
  }
  return text;
}

std::string TPicture::ClusterLegendText(std::size_t cluster) const {
  const int units = clusterSizes_[cluster];
  return "cluster " + std::to_string(cluster) + ": " + std::to_string(units) + (units == 1 ? " unit" : " units");
}

// ClusterColour picks its palette by the number of clusters, so this must pass the same count as
// the legend does, or cells and swatches would differ.
TRgb TPicture::ClusterFill(int unit) const {
  return ClusterColour(summary_.clusters[static_cast<std::size_t>(unit)], static_cast<int>(clusterSizes_.size()));
}

// Call it only with tooltips on, because the vector has no entries otherwise. A finished text
// starts with "unit", so an empty one means not built yet. The returned reference stays valid, as
// the vector is not resized after the constructor.
const std::string& TPicture::Tooltip(int unit) {
  std::string& text = tooltips_text_[static_cast<std::size_t>(unit)];
  if (!text.empty()) return text;
  const std::size_t u = static_cast<std::size_t>(unit);
  text = "unit " + Coordinates(unit);
  if (!summary_.hits.empty())
    text += (summary_.hitsCountRows ? "\nhits " : "\nlabel weight ") + NumberText(summary_.hits[u]);
  text += "\nU-matrix " + NumberText(summary_.umatrix[u]);
  if (!summary_.labels.empty()) {
    if (summary_.labels[u].count == 0) text += "\nno labels";
    for (const TLabel& label : summary_.labels[u])
      text += "\n" + DecodeLabel(*label.text) + " " + NumberText(label.weight);
  }
  if (!summary_.clusters.empty()) text += "\ncluster " + std::to_string(summary_.clusters[u]);
  return text;
}

// Spans one input's weights over all units, not just one panel's, so the panels of a plane can be
// compared. DrawCells calls it for each panel and DrawLegend once more; each call reads the whole
// map and gives the same scale.
TColourScale TPicture::PlaneScale(int input) const {
  const TCodebook& book = summary_.codebook;
  std::vector<double> values(static_cast<std::size_t>(book.Units()));
  for (int i = 0; i < book.Units(); ++i) values[static_cast<std::size_t>(i)] = book.Unit(i)[input];
  return TColourScale::Spanning(values);
}

// Leaves the start tag open after the attributes: without tooltips it closes itself here, with
// them CellTitle closes it and the title becomes the cell's child.
void TPicture::Cell(TSvgText& svg, int unit, double x, double y, int size, const std::string& fill,
                    const TSection& s) {
  svg.Raw("<rect").Attr("data-unit", Coordinates(unit));
  svg.Raw(" x=\"").Number(x).Raw("\" y=\"").Number(y).Raw("\"");
  svg.Attr("width", size).Attr("height", size).Attr("fill", fill);
  if (!tooltips_) {
    svg.Raw("/>\n");
    return;
  }
  CellTitle(svg, unit, s);
  svg.Raw("</rect>\n");
}

// Expects the cell's start tag to be still open and writes its closing bracket first. The weight
// shown in a plane is added here because the text from Tooltip is shared between sections and must
// stay the same in each.
void TPicture::CellTitle(TSvgText& svg, int unit, const TSection& s) {
  svg.Raw("><title>").Escaped(Tooltip(unit));
  if (s.layer == TLayer::Plane)
    svg.Raw("\n").Escaped(s.title).Raw(" ").Number(summary_.codebook.Unit(unit)[s.input]);
  svg.Raw("</title>");
}

// Corners clockwise from the top, to two decimals; plain cells keep a white
// edge, as their square cells keep a pixel of white between them.
void TPicture::HexCell(TSvgText& svg, int unit, double cx, double cy, const std::string& fill,
                       const TSection& s) {
  const double radius = HexRadius(s), half = s.pitch / 2.0;
  // half equals radius * sqrt(3) / 2, so all six corners lie one radius from the centre.
  const double dx[6] = {0.0, half, half, 0.0, -half, -half};
  const double dy[6] = {-radius, -radius / 2, radius / 2, radius, radius / 2, -radius / 2};
  svg.Raw("<polygon").Attr("data-unit", Coordinates(unit)).Raw(" points=\"");
  for (int k = 0; k < 6; ++k) {
    if (k > 0) svg.Raw(" ");
    svg.Fixed(cx + dx[k], 2).Raw(",").Fixed(cy + dy[k], 2);
  }
  svg.Raw("\"").Attr("fill", fill);
  if (s.layer == TLayer::Plain) svg.Raw(" stroke=\"#ffffff\"");
  if (!tooltips_) {
    svg.Raw("/>\n");
    return;
  }
  CellTitle(svg, unit, s);
  svg.Raw("</polygon>\n");
}

// Markers, numbers and borders all take their positions from here, so it must agree with where
// DrawCells puts the square cells.
void TPicture::Centre(const TSection& s, int r, int c, int px, int py, double& cx,
                      double& cy) const {
  if (hexagonal_) {
    // Odd rows move right by half a pitch: at pitch 32 and px = 0, column 1 is centred at 48 in
    // row 0 and at 64 in row 1.
    cx = px + s.pitch / 2.0 + (c + (r % 2 == 1 ? 0.5 : 0.0)) * s.pitch;
    // The first centre lies one radius down, so that the cell's top corner just reaches the
    // panel's edge.
    cy = py + HexRadius(s) + r * kRowStep * s.pitch;
    return;
  }
  // A full U-matrix puts units on every other cell.
  const double half = s.full ? s.pitch / 4.0 : s.pitch / 2.0;
  cx = px + c * s.pitch + half;
  cy = py + r * s.pitch + half;
}

void TPicture::DrawCells(TSvgText& svg, const TSection& s, int panel, int px, int py) {
  // Units are numbered panel by panel and row by row: on a grid of {2, 4, 5}, panel 1 starts at
  // unit 20.
  const int first = panel * panels_.rows * panels_.columns;
  if (s.full) {
    const int cell = s.pitch / 2;
    for (int r = 0; r < full_.rows; ++r)
      for (int c = 0; c < full_.columns; ++c) {
        const std::string fill = Hex(fullScale_.At(full_.At(panel, r, c)));
        // Units lie where row and column are both even, and halving gives their place in the grid:
        // cell (2, 4) is row 1, column 2. The cells between them belong to no unit, so they carry
        // neither coordinates nor a tooltip.
        if (r % 2 == 0 && c % 2 == 0) {
          Cell(svg, first + (r / 2) * panels_.columns + c / 2, px + c * cell, py + r * cell, cell,
               fill, s);
        } else {
          svg.Raw("<rect").Attr("x", px + c * cell).Attr("y", py + r * cell);
          svg.Attr("width", cell).Attr("height", cell).Attr("fill", fill).Raw("/>\n");
        }
      }
    return;
  }
  const TColourScale scale = s.layer == TLayer::Plane ? PlaneScale(s.input) : umatrixScale_;
  // Plain cells keep a pixel of white between them, so the grid shows.
  const int size = s.layer == TLayer::Plain ? s.pitch - 1 : s.pitch;
  for (int r = 0; r < panels_.rows; ++r)
    for (int c = 0; c < panels_.columns; ++c) {
      const int unit = first + r * panels_.columns + c;
      std::string fill = kPlainFill;
      if (s.layer == TLayer::UMatrix)
        fill = Hex(scale.At(summary_.umatrix[static_cast<std::size_t>(unit)]));
      if (s.layer == TLayer::Plane) fill = Hex(scale.At(summary_.codebook.Unit(unit)[s.input]));
      if (s.layer == TLayer::Clusters) fill = Hex(ClusterFill(unit));
      // The size worked out above applies to square cells only; HexCell takes its own from the
      // pitch.
      if (hexagonal_) {
        double cx = 0.0, cy = 0.0;
        Centre(s, r, c, px, py, cx, cy);
        HexCell(svg, unit, cx, cy, fill, s);
      } else {
        Cell(svg, unit, px + c * s.pitch, py + r * s.pitch, size, fill, s);
      }
    }
}

void TPicture::DrawOverlay(TSvgText& svg, const TSection& s, int panel, int px, int py) {
  // A cluster section has no overlay, so its numbers must be written before the return below.
  if (s.layer == TLayer::Clusters && NumbersClusters(clusterSizes_.size())) {
    const int first = panel * panels_.rows * panels_.columns;
    for (int r = 0; r < panels_.rows; ++r)
      for (int c = 0; c < panels_.columns; ++c) {
        const int unit = first + r * panels_.columns + c;
        double cx = 0.0, cy = 0.0;
        Centre(s, r, c, px, py, cx, cy);
        svg.Raw("<text class=\"m\"").Raw(" x=\"").Number(cx).Raw("\" y=\"").Number(cy).Raw("\"");
        svg.Raw(" text-anchor=\"middle\" dominant-baseline=\"central\" font-size=\"")
            .Fixed(std::max(6.0, 0.3 * s.pitch), 2)
            .Raw("\"")
            .Attr("fill", Hex(TextColourOn(ClusterFill(unit))))
            .Raw(">")
            .Int(summary_.clusters[static_cast<std::size_t>(unit)])
            .Raw("</text>\n");
      }
  }
  if (s.overlay == TOverlay::None) return;
  const int first = panel * panels_.rows * panels_.columns;
  // A full U-matrix keeps its markers smaller, so that the cells between
  // units still show.
  const double size = MarkerSize(s);
  for (int r = 0; r < panels_.rows; ++r)
    for (int c = 0; c < panels_.columns; ++c) {
      const std::size_t unit = static_cast<std::size_t>(first + r * panels_.columns + c);
      double cx = 0.0, cy = 0.0;
      Centre(s, r, c, px, py, cx, cy);
      const auto centre = [&] {
        svg.Raw(" cx=\"").Number(cx).Raw("\" cy=\"").Number(cy).Raw("\"");
      };
      if (s.overlay == TOverlay::Hits) {
        // When all hits are 0 this is 0 / 0, a NaN, which the negated test skips together with the
        // zeros.
        const double share = summary_.hits[unit] / mostHits_;
        if (!(share > 0.0)) continue;
        // The area grows with the share, not the radius: at size 32 the most hits give 14.4 and a
        // quarter of them 7.2. The cap holds an infinite value, which mostHits_ leaves out, to the
        // full radius.
        const double radius = 0.45 * size * std::sqrt(std::min(share, 1.0));
        svg.Raw("<circle class=\"m\"");
        centre();
        svg.Raw(" r=\"").Fixed(radius, 2).Raw("\" fill=\"#ffffff\" stroke=\"#000000\"/>\n");
        continue;
      }
      const int label = unitLabel_[unit];
      if (label < 0) continue;
      const TRgb colour = CategoryColour(label);
      // The fill shows only the heaviest label, so a ring of a larger radius tells that the unit
      // has others.
      if (summary_.labels[unit].count > 1) {
        svg.Raw("<circle class=\"m\"");
        centre();
        svg.Raw(" r=\"")
            .Fixed(0.42 * size, 2)
            .Raw("\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>\n");
      }
      svg.Raw("<circle class=\"m\"");
      centre();
      svg.Raw(" r=\"")
          .Fixed(0.3 * size, 2)
          .Raw("\"")
          .Attr("fill", Hex(colour))
          .Raw(" stroke=\"#000000\"/>\n");
      // Label 7 has the same colour as label 0, so the marker shows 8, its number in the legend.
      if (label >= kCategoryColours) {
        svg.Raw("<text class=\"m\"").Raw(" x=\"").Number(cx).Raw("\" y=\"").Number(cy).Raw("\"");
        svg.Raw(" text-anchor=\"middle\" dominant-baseline=\"central\" font-size=\"")
            .Fixed(std::max(6.0, 0.3 * size), 2)
            .Raw("\"")
            .Attr("fill", Hex(TextColourOn(colour)))
            .Raw(">")
            .Int(label + 1)
            .Raw("</text>\n");
      }
    }
}

// Each pair of grid neighbours within the panel is looked at once, from the
// unit above or to the left: right, and the row below from one column left
// to one right (which of those touch depends on the grid). A pair that
// meets only across a torus's wrap is never in one panel side by side, so
// it gets no line. The line is the side the two cells share: through the
// midpoint of their centres, across the step between them, as long as a
// square's side (a pitch) or a hexagon's (its corner radius).
void TPicture::DrawBorders(TSvgText& svg, const TSection& s, int panel, int px, int py) {
  const int first = panel * panels_.rows * panels_.columns;
  const TTopology& topology = summary_.codebook.Topology();
  // Half the length of the shared side, since the line is drawn from its midpoint both ways.
  const double half = hexagonal_ ? HexRadius(s) / 2.0 : s.pitch / 2.0;
  svg.Raw("<g class=\"m borders\" stroke=\"#000000\" stroke-width=\"")
      .Int(s.pitch >= 12 ? 2 : 1)
      .Raw("\" stroke-linecap=\"round\">\n");
  // Both diagonals are needed for hexagonal grids: an even row touches columns c - 1 and c of the
  // row below, an odd one c and c + 1.
  const int steps[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
  for (int r = 0; r < panels_.rows; ++r)
    for (int c = 0; c < panels_.columns; ++c) {
      const int unit = first + r * panels_.columns + c;
      for (const auto& step : steps) {
        const int r2 = r + step[0], c2 = c + step[1];
        // Without the column test, c2 = -1 would name the last unit of the row before r2.
        if (r2 >= panels_.rows || c2 < 0 || c2 >= panels_.columns) continue;
        const int other = first + r2 * panels_.columns + c2;
        if (summary_.clusters[static_cast<std::size_t>(unit)] == summary_.clusters[static_cast<std::size_t>(other)])
          continue;
        if (!AreGridNeighbours(topology, grid_, unit, other)) continue;
        double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
        Centre(s, r, c, px, py, ax, ay);
        Centre(s, r2, c2, px, py, bx, by);
        const double dx = bx - ax, dy = by - ay, length = std::sqrt(dx * dx + dy * dy);
        // On a full U-matrix this midpoint is the centre of the cell between the two units.
        const double mx = (ax + bx) / 2.0, my = (ay + by) / 2.0;
        // The step turned by a quarter and scaled to half a side: for a square neighbour 32 pixels
        // to the right, (32, 0) becomes (0, 16), a vertical line of 32. The two centres differ, so
        // length is not 0.
        const double ux = -dy / length * half, uy = dx / length * half;
        svg.Raw("<line x1=\"").Fixed(mx - ux, 2).Raw("\" y1=\"").Fixed(my - uy, 2);
        svg.Raw("\" x2=\"").Fixed(mx + ux, 2).Raw("\" y2=\"").Fixed(my + uy, 2).Raw("\"/>\n");
      }
    }
  svg.Raw("</g>\n");
}

void TPicture::DrawScaleLegend(TSvgText& svg, const TColourScale& scale, int lx, int ly) {
  svg.Raw("<rect").Attr("x", lx).Attr("y", ly).Attr("width", kBarWidth).Attr("height", 10);
  // Refers by id to the gradient that Svg defines once, so the bars look alike and only the values
  // under them differ.
  svg.Raw(" fill=\"url(#scale)\" stroke=\"#000000\"/>\n");
  svg.Raw("<text")
      .Attr("x", lx)
      .Attr("y", ly + 24)
      .Raw(">")
      .Number(scale.Low(), 4)
      .Raw("</text>\n");
  svg.Raw("<text").Attr("x", lx + kBarWidth).Attr("y", ly + 24).Raw(" text-anchor=\"end\">");
  svg.Number(scale.High(), 4).Raw("</text>\n");
}

void TPicture::DrawLegend(TSvgText& svg, const TSection& s, int lx, int ly) {
  svg.Raw("<g class=\"legend\">\n");
  if (s.overlay == TOverlay::Hits) {
    // The same factor as in DrawOverlay, so this circle is as large as the one drawn for
    // mostHits_.
    const double radius = 0.45 * MarkerSize(s);
    // The minimum of 8 keeps the text from rising out of the legend when the circle is tiny: at
    // pitch 4 the radius is only 1.8.
    const double cy = ly + std::max(radius, 8.0);
    svg.Raw("<circle").Raw(" cx=\"").Number(lx + radius).Raw("\" cy=\"").Number(cy).Raw("\" r=\"");
    svg.Fixed(radius, 2).Raw("\" fill=\"#ffffff\" stroke=\"#000000\"/>\n");
    svg.Raw("<text")
        .Raw(" x=\"")
        .Number(lx + 2 * radius + 6)
        .Raw("\" y=\"")
        .Number(cy + 4)
        .Raw("\">");
    svg.Raw(summary_.hitsCountRows ? "most rows won by a unit: "
                                   : "largest label weight of a unit: ");
    svg.Number(mostHits_).Raw("</text>\n");
  } else if (s.overlay == TOverlay::Labels) {
    for (std::size_t k = 0; k < totals_.size(); ++k) {
      const int y = ly + static_cast<int>(k) * kLineHeight;
      const TRgb colour = CategoryColour(static_cast<int>(k));
      svg.Raw("<circle")
          .Attr("cx", lx + 6)
          .Attr("cy", y + 6)
          .Raw(" r=\"5\"")
          .Attr("fill", Hex(colour));
      svg.Raw(" stroke=\"#000000\"/>\n<text").Attr("x", lx + 18).Attr("y", y + 10).Raw(">");
      // The number DrawOverlay writes inside this label's markers.
      if (static_cast<int>(k) >= kCategoryColours) svg.Int(static_cast<long long>(k) + 1).Raw(": ");
      svg.Escaped(DecodeLabel(*totals_[k].text))
          .Raw("  ")
          .Number(totals_[k].weight)
          .Raw("</text>\n");
    }
    const int y = ly + static_cast<int>(totals_.size()) * kLineHeight;
    svg.Raw("<circle")
        .Attr("cx", lx + 6)
        .Attr("cy", y + 6)
        .Raw(" r=\"5\" fill=\"#ffffff\" stroke=\"#000000\"/>\n");
    svg.Raw("<circle").Attr("cx", lx + 6).Attr("cy", y + 6);
    svg.Raw(" r=\"7\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>\n");
    svg.Raw("<text")
        .Attr("x", lx + 18)
        .Attr("y", y + 10)
        .Raw(">ring: the unit won several labels</text>\n");
  } else if (s.layer == TLayer::Plane) {
    DrawScaleLegend(svg, PlaneScale(s.input), lx, ly);
  } else if (s.layer == TLayer::Clusters) {
    // Clusters without units get a line as well, so line k is always cluster k.
    for (std::size_t k = 0; k < clusterSizes_.size(); ++k) {
      const int y = ly + static_cast<int>(k) * kLineHeight;
      const TRgb colour = ClusterColour(static_cast<int>(k), static_cast<int>(clusterSizes_.size()));
      svg.Raw("<rect class=\"swatch\"").Attr("x", lx + 1).Attr("y", y + 1).Raw(" width=\"10\" height=\"10\"");
      svg.Attr("fill", Hex(colour)).Raw(" stroke=\"#000000\"/>\n<text").Attr("x", lx + 18).Attr("y", y + 10).Raw(">");
      svg.Escaped(ClusterLegendText(k)).Raw("</text>\n");
    }
  }
  // Stands apart from the chain above, because a U-matrix under hits or labels needs both legends.
  // The offset must match the sum in LegendHeight.
  if (s.layer == TLayer::UMatrix) {
    const int below = s.overlay == TOverlay::None ? 0 : OverlayLegendHeight(s) + kBarGap;
    DrawScaleLegend(svg, s.full ? fullScale_ : umatrixScale_, lx, ly + below);
  }
  svg.Raw("</g>\n");
}

void TPicture::DrawSection(TSvgText& svg, const TSection& s) {
  svg.Raw("<g class=\"section\"").Attr("data-kind", s.kind).Raw(">\n");
  svg.Raw("<text")
      .Attr("x", s.x)
      .Attr("y", s.y + 14)
      .Raw(" font-size=\"13\" font-weight=\"bold\">");
  svg.Escaped(s.title).Raw("</text>\n");
  const int caption = panels_.count > 1 ? kCaptionHeight : 0;
  for (int p = 0; p < panels_.count; ++p) {
    // With 6 panels per row, panel 7 goes to column 1 of row 1, counted from 0.
    const int px = s.x + (p % s.perRow) * (s.panelWidth + kGap);
    const int top = s.y + kHeadHeight + (p / s.perRow) * (s.panelHeight + kGap);
    svg.Raw("<g class=\"panel\">\n");
    if (caption > 0) {
      // The leading coordinates of the panel, dots for the two it spans.
      std::string text = Coordinates(p * panels_.rows * panels_.columns);
      // Cuts the last two coordinates, so "1 0 0" becomes "1". There is a caption only with
      // several panels, which takes at least three dimensions, so both spaces are there to be
      // found.
      for (int k = 0; k < 2; ++k) text.erase(text.rfind(' '));
      svg.Raw("<text")
          .Attr("x", px)
          .Attr("y", top + 12)
          .Raw(">")
          .Escaped(text)
          .Raw(" \xC2\xB7 \xC2\xB7</text>\n");
    }
    // SVG paints later shapes over earlier ones: drawn before the cells, markers and borders would
    // be hidden.
    DrawCells(svg, s, p, px, top + caption);
    DrawOverlay(svg, s, p, px, top + caption);
    if (!summary_.clusters.empty()) DrawBorders(svg, s, p, px, top + caption);
    svg.Raw("</g>\n");
  }
  DrawLegend(svg, s, s.x, s.y + s.legendTop);
  svg.Raw("</g>\n");
}

// Lays out all sections first, because the row width depends on the widest of them, then places
// them, and only then writes, as the root element needs the final size.
std::string TPicture::Svg() {
  int widest = 0;
  for (TSection& s : sections_) {
    Layout(s);
    widest = std::max(widest, s.width);
  }
  const int limit = std::max(kRowWidth, widest);
  const int top = kMargin + (options_.title.empty() ? 0 : kTitleHeight) +
                  (subtitle_.empty() ? 0 : kSubtitleHeight);
  int x = kMargin, y = top, rowHeight = 0, right = 0;
  for (TSection& s : sections_) {
    // The first section of a row never wraps, whatever its width. With widths of 500, 400 and 300,
    // the second ends at 516 + 400 = 916 and stays, while the third would end at 932 + 300 and
    // starts a new row.
    if (x > kMargin && x - kMargin + s.width > limit) {
      x = kMargin;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    s.x = x;
    s.y = y;
    x += s.width + kGap;
    right = std::max(right, s.x + s.width);
    rowHeight = std::max(rowHeight, s.height);
  }
  // TextWidth reckons with 12-pixel text, and the title is set at 16, hence the factor.
  width_ = std::max({right, kMargin + TextWidth(options_.title) * 16 / 12,
                     kMargin + TextWidth(subtitle_)}) +
           kMargin;
  height_ = y + rowHeight + kMargin;

  TSvgText svg;
  svg.Raw("<svg xmlns=\"http://www.w3.org/2000/svg\"")
      .Attr("width", width_)
      .Attr("height", height_);
  svg.Raw(" viewBox=\"0 0 ").Int(width_).Raw(" ").Int(height_).Raw("\"");
  svg.Raw(" font-family=\"sans-serif\" font-size=\"12\">\n");
  // Shapes of class m ignore the pointer, so that hovering over a marker or border still reaches
  // the cell beneath and its tooltip.
  svg.Raw("<style>.m{pointer-events:none}</style>\n");
  svg.Raw("<defs><linearGradient id=\"scale\">");
  const std::vector<TRgb>& anchors = ScaleAnchors();
  for (std::size_t k = 0; k < anchors.size(); ++k) {
    // Ten anchors give offsets of k / 9, the same even spacing that ScaleColour uses, so the bar
    // matches the cells.
    svg.Raw("<stop offset=\"").Number(static_cast<double>(k) / (anchors.size() - 1), 4).Raw("\"");
    svg.Attr("stop-color", Hex(anchors[k])).Raw("/>");
  }
  svg.Raw("</linearGradient></defs>\n");
  svg.Raw("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n");
  if (!options_.title.empty()) {
    svg.Raw("<text")
        .Attr("x", kMargin)
        .Attr("y", kMargin + 16)
        .Raw(" font-size=\"16\" font-weight=\"bold\">");
    svg.Escaped(options_.title).Raw("</text>\n");
  }
  if (!subtitle_.empty()) {
    svg.Raw("<text class=\"grid\"")
        .Attr("x", kMargin)
        .Attr("y", top - kSubtitleHeight + 14)
        .Raw(">")
        .Escaped(subtitle_)
        .Raw("</text>\n");
  }
  for (const TSection& s : sections_) DrawSection(svg, s);
  svg.Raw("</svg>\n");
  return svg.Take();
}

}  // namespace

// A TPictureRefusal thrown by the constructor goes on to the caller, here and in DrawHtml.
std::string DrawSvg(const TMapSummary& summary, const TPictureOptions& options) {
  return TPicture(summary, options, false).Svg();
}

std::string DrawHtml(const TMapSummary& summary, const TPictureOptions& options) {
  TSvgText page;
  page.Raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
  // The fallback names only the page; with an empty title the picture itself still has no heading.
  page.Escaped(options.title.empty() ? std::string("Tessel map") : options.title);
  page.Raw(
      "</title>\n<style>body{margin:0;background:#ffffff}svg{display:block}</style>\n</"
      "head>\n<body>\n");
  // Written raw because it is markup already; the titles and label texts in it went through
  // Escaped as they were written.
  page.Raw(TPicture(summary, options, true).Svg());
  page.Raw("</body>\n</html>\n");
  return page.Take();
}

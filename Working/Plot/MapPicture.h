#ifndef TESSEL_PLOT_MAPPICTURE_H
#define TESSEL_PLOT_MAPPICTURE_H

// The pictures of a map: U-matrix, hit map, label map and component planes,
// as one SVG document or as a self-contained HTML page around it.
//
// Layout. A 2-D map is drawn as its map file lists it: the first coordinate
// top to bottom, the second left to right; a 1-D map as a strip from left to
// right; a map of more dimensions as one panel per value of its leading
// coordinates, each panel its last two. Every unit is one <rect> carrying
// data-unit="its coordinates", in every panel; overlays (hit markers, label
// discs) are drawn after the cells and let the pointer through to them.
//
// A hexagonal map (2-D only) draws each unit as a pointy-top hexagon, a
// <polygon> with the same data-unit, at its grid position scaled by the
// pitch p (the pixels between neighbouring centres): unit (r, c) centred at
// x = p/2 + (c + 1/2 on odd rows) p, y = R + r p sqrt(3)/2 from the panel's
// corner, R = p / sqrt(3) the corner radius, so that neighbours share a
// side. Its panel is columns p (+ p/2 rounded up, with two rows or more) wide and
// 2R + 3R/2 (rows - 1) high, rounded up. The full U-matrix is refused there
// (its cells between units are a rectangular grid's).
//
// A map that is not flat and rectangular gets a line above its sections with
// the grid's size and topology, e.g. "10 × 12 hexagonal toroidal"; a flat
// rectangular map's picture has none.
//
// What is drawn, section by section, left to right and wrapping:
//  - with the U-matrix asked for: the U-matrix alone when neither hits nor
//    labels are asked for, otherwise hits and labels each over a U-matrix;
//  - without it: hits and labels each on plain cells;
//  - the clusters (from a cluster file): each cell in its cluster's colour
//    (ClusterColour), a legend with every cluster and its units;
//  - the component planes, one section per input with its own scale.
// With clusters known, every section draws the borders between grid
// neighbours of different clusters as black lines over its cells and
// markers: on the side the two cells share (through the cell between them on
// a full U-matrix), never across a torus's wrap or between panels.
// U-matrix and planes: viridis from the lowest value to the highest, a legend
// with both. Hits: a white disc whose area is proportional to the unit's
// hits, the largest filling most of the cell. Labels: a disc in the colour of
// the unit's heaviest label, a black ring around it when the unit won
// several labels, nothing on an empty unit; labels past the palette's size
// carry their number from the legend, which lists every label with its
// total.
//
// Every byte depends on the inputs alone (see SvgText.h for the numbers), and
// the work and the size grow linearly with the cells drawn.

#include <string>

#include "MapSummary.h"

struct TPictureOptions {
  bool umatrix = false, hits = false, labels = false, planes = false;
  bool clusters = false;     // the clusters kind (borders are drawn whenever clusters are known)
  bool fullUMatrix = false;  // draw the U-matrix with the cells between the units
  std::string title;         // above everything; none when empty
};

// Limits on what one picture draws, checked before anything is drawn: the
// panels of a map of three or more dimensions (per section), and the cells
// of all sections together.
constexpr long long kMaxPanels = 64;
constexpr long long kMaxCells = 1LL << 20;

// A picture beyond the limits, or a kind asked for without what it needs
// (hits or labels of a summary that has none); `message` says which.
struct TPictureRefusal {
  std::string message;
};

// Throws TPictureRefusal; asks for at least one kind. Clusters known (the
// summary's) must be one per unit.
std::string DrawSvg(const TMapSummary& summary, const TPictureOptions& options);
// The same picture in an HTML page with no outside references: each unit's
// cell carries a tooltip (<title>) with its coordinates, hits, U-matrix
// value, labels with their weights and cluster; in a plane also the unit's
// weight.
std::string DrawHtml(const TMapSummary& summary, const TPictureOptions& options);

#endif

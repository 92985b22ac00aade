#ifndef TESSEL_PLOT_MAPSUMMARY_H
#define TESSEL_PLOT_MAPSUMMARY_H

// What the pictures show of a map, unit by unit: the U-matrix, the hits and
// the labels, gathered from the weights, a map file that Tessel wrote and
// rows of data projected with the exact winner search.

#include <string>
#include <vector>

#include "Codebook.h"
#include "Label.h"
#include "RowSource.h"

class Data;

// A fault of the input against the map, in words without the file's name;
// `row` counts the file's rows from 1, 0 when the fault is the file's as a
// whole.
struct TSummaryFault {
  std::string message;
  long long row = 0;
};

struct TMapSummary {
  TCodebook codebook;           // with its grid (TCodebook::Read)
  std::vector<double> umatrix;  // UnitDistances, one per unit
  // Per unit: the rows it won, or, from a map file alone, its summed label
  // weights. Empty when neither was given.
  std::vector<double> hits;
  bool hitsCountRows = false;
  // Per unit its labels, each text once with its weights summed, in the
  // order they first came; empty when no labels were given.
  std::vector<TLabelList> labels;
  std::vector<std::string> inputNames;  // empty, or one per input
  // Per unit its cluster, 0 .. K-1 with none skipped (ReadClusterFile);
  // empty when no cluster file was given.
  std::vector<int> clusters;
};

// The summary of a map with nothing known but its weights. The codebook must
// carry a grid (UnitDistances asserts otherwise).
TMapSummary SummarizeMap(TCodebook codebook);

// Takes labels and, unless rows gave them, hits from a map file's table:
// one row per unit in unit order, the unit's grid coordinates as inputs, its
// label list. Throws TSummaryFault when the table does not belong to the map
// (another number of coordinates, of rows, or a row whose coordinates are
// not its unit's) or keeps no labels.
void TakeMapTable(TMapSummary& summary, const Data& table);

// Projects every row of `source` onto the map with the exact winner search:
// each counts one hit on its unit and, when `takeLabels`, adds its first
// label (as Tessel does) to the unit's list. Throws TSummaryFault for a
// source whose rows have another number of inputs, or a row with a value
// that is not a finite number or that no unit is nearer to than 1e30;
// passes on the source's TInterchangeError. Returns the rows read.
long long ProjectRows(TMapSummary& summary, TRowSource& source, bool takeLabels);

// Every label's text with its total weight over the map, in the order of
// first appearance going through the units in order: the legend's order and
// the index of each label's colour.
std::vector<TLabel> LabelTotals(const TMapSummary& summary);
// The label of `list` with the largest weight (the first on ties), -1 for an
// empty list.
int DominantLabel(const TLabelList& list);

#endif

#ifndef TESSEL_NEURALNETS_ROWANSWERS_H
#define TESSEL_NEURALNETS_ROWANSWERS_H

// What a map answers for one row of new data: the unit it falls on, how far
// it lies from that unit's weights and, when asked, the unit next in line.
// Every tool and binding that answers for rows (TesselClassify, the module's
// classify and predict) gets them here, so they agree bit for bit.
//
// The winner is the winner search's (TCodebook::Winner's rule: the nearest
// unit by the squared distance summed in input order, the lower index on
// ties, none unless nearer than 1e30). Its distance is the square root of
// that very sum. The second is the nearest of the other units by the same
// rule, so of two equally near units the lower one wins and the other is
// second; `neighbours` says whether the two sit at grid distance 1 in the
// codebook's topology (AreGridNeighbours).

#include <vector>

#include "Codebook.h"
#include "WinnerSearch.h"

struct TRowAnswer {
  int unit = -1;  // -1: no unit is nearer than 1e30 (or a value is not finite)
  double distance = 0.0;
  int second = -1;  // -1 when not asked, or on a map of one unit
  double secondDistance = 0.0;
  bool neighbours = false;
};

// Answers `count` rows (each `codebook.Inputs()` values) into `answers`;
// `second` asks for the second unit too. `search` must be over `codebook`.
// A row no unit wins gets unit -1 and is the caller's to report. Safe to call
// from several threads at once on disjoint rows.
void AnswerRows(const TCodebook& codebook, const TWinnerSearch& search, const double* const* rows,
                int count, bool second, TRowAnswer* answers);

#endif

#ifndef TESSEL_INTERCHANGE_ANSWERFILE_H
#define TESSEL_INTERCHANGE_ANSWERFILE_H

// The files that give each row of a table what a map answers for it
// (RowAnswers.h), one line per row in row order, in three layouts:
//
//   csv   a header, then per row:  row unit <grid coordinates> distance
//         [second_unit second_distance neighbours] [label share] [cluster]
//         "row" is the row's number from 1, or its key under the source's
//         KeyName(); the coordinates are named by GridCoordinateNames;
//         neighbours is 1 or 0; label and share are empty where the unit
//         predicts nothing (and so is the second where the map has one unit).
//   vis   SOM_PAK visual's layout: "3", then per row
//           x y distance [labels]
//         x the unit's column and y its row, from 0 (a 1-D map is one row),
//         then the row's own labels as the data set words they are, blank
//         separated.
//   bm    ESOM's best matches, as EsomBm.h lays them out: "% rows columns",
//         "% n", then per row "key<TAB>row<TAB>column", from 0. The key is
//         the row's own where the source is keyed (a whole number), else its
//         number from 1.
//
// Numbers are in the shortest form that reads back to the same double; label
// texts in a CSV are turned back from their data set words and quoted as a
// CSV field needs.

#include <string>
#include <string_view>
#include <vector>

#include "Codebook.h"
#include "Label.h"
#include "RowAnswers.h"
#include "RowSource.h"
#include "UnitPredictions.h"

enum class TAnswerFormat { Csv, Vis, Bm };

// What goes on each line besides the unit and its distance; the pointers are
// borrowed and must outlive the lines.
struct TAnswerColumns {
  bool second = false;                           // csv only
  const TUnitPredictions* predictions = nullptr;  // csv: label and share
  const std::vector<int>* clusters = nullptr;     // csv only: one per unit
  bool keyed = false;                            // rows carry keys
  std::string keyName = "key";                   // csv: the header of the keys
};

class TAnswerLines {
 public:
  // The codebook carries its grid and must outlive this. Throws
  // TInterchangeError: a vis or bm layout for a map of three or more
  // dimensions, or with the second or clusters asked for; predictions or
  // clusters that are not of the codebook's units.
  TAnswerLines(const TCodebook& codebook, TAnswerFormat format, TAnswerColumns columns);

  // What comes before the rows: the CSV header line, vis "3", the bm head
  // for `rows` rows (the others do not need the count).
  std::string Head(long long rows) const;
  // Whether Head needs the number of rows before the rows are written.
  bool NeedsRowCount() const { return format_ == TAnswerFormat::Bm; }
  // Whether the lines need the rows' labels (vis).
  bool NeedsLabels() const { return format_ == TAnswerFormat::Vis; }

  // Appends the line of the row numbered `number` (from 1), with `key` when
  // the rows are keyed and its labels (may be null). `answer.unit` must be a
  // unit (an assertion). Throws TInterchangeError for a bm key that is not a
  // whole number.
  void Append(std::string& out, long long number, std::string_view key, const TRowAnswer& answer,
              const TLabelList* labels) const;

 private:
  const TCodebook& codebook_;
  TAnswerFormat format_;
  TAnswerColumns columns_;
  std::vector<std::string> predictedText_;  // csv: each prediction's field, turned back and quoted
  std::vector<int> coordinates_;            // every unit's, unit after unit
  int dimensions_ = 0;
};

#endif

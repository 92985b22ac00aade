/*
 * Turns the answers a map gives for the rows of a table into text in one of three layouts. The
 * constructor refuses columns the layout cannot hold and works out once what stays the same from
 * row to row: the units' grid coordinates and the quoted text of the predicted labels. Head then
 * gives the opening lines and Append adds one row's line to a string the caller owns; no file is
 * opened here. The CSV fields must keep the same order and conditions in Head and Append, since
 * the header names what Append writes.
 */
#include "AnswerFile.h"

#include <charconv>
#include <climits>
#include <utility>

#include "Assertion.h"
#include "CsvFile.h"
#include "GridTopology.h"
#include "LabelText.h"
#include "MapGrid.h"
#include "NumberText.h"

namespace {

// A long long takes at most 20 characters with its sign, so 24 are enough. to_chars writes no
// terminating zero, hence the append up to result.ptr.
void AppendWhole(std::string& out, long long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

const char* LayoutName(TAnswerFormat format) { return format == TAnswerFormat::Vis ? ".vis" : ".bm"; }

}  // namespace

TAnswerLines::TAnswerLines(const TCodebook& codebook, TAnswerFormat format, TAnswerColumns columns)
    : codebook_(codebook), format_(format), columns_(std::move(columns)) {
  const std::vector<int>& grid = codebook.Grid();
  dimensions_ = static_cast<int>(grid.size());
  if (format != TAnswerFormat::Csv) {
    if (dimensions_ > 2)
      ThrowInterchange(std::string("a ") + LayoutName(format) + " file holds the units of a map of one or two "
                       "dimensions; this map has " + std::to_string(dimensions_));
    // When both are asked for, the message names the second unit.
    if (columns_.second || columns_.clusters)
      ThrowInterchange(std::string("a ") + LayoutName(format) + " file has no room for " +
                       (columns_.second ? "the second unit" : "clusters") + "; write CSV");
  }
  const int units = codebook.Units();
  if (columns_.predictions && columns_.predictions->Units() != units)
    ThrowInterchange("the predictions are for " + std::to_string(columns_.predictions->Units()) +
                     " units, the map has " + std::to_string(units));
  if (columns_.clusters && static_cast<int>(columns_.clusters->size()) != units)
    ThrowInterchange("the clusters are for " + std::to_string(columns_.clusters->size()) + " units, the map has " +
                     std::to_string(units));
  // Coordinate d of unit u lies at u * dimensions_ + d. Without a grid the vector stays empty and
  // the loop does not run.
  coordinates_.resize(static_cast<std::size_t>(units) * static_cast<std::size_t>(dimensions_));
  for (int u = 0; u < units && dimensions_ > 0; ++u)
    GridCoordinates(grid, u, coordinates_.data() + static_cast<std::size_t>(u) * dimensions_);
  // Kept in the order of Labels(), because Append finds a text by the prediction's label index.
  if (columns_.predictions)
    for (const std::string& word : columns_.predictions->Labels()) {
      std::string field;
      AppendCsvField(field, DecodeLabel(word), ',');
      predictedText_.push_back(std::move(field));
    }
}

std::string TAnswerLines::Head(long long rows) const {
  std::string head;
  if (format_ == TAnswerFormat::Vis) return "3\n";
  if (format_ == TAnswerFormat::Bm) {
    // A map without a grid is given as one row of all its units, a 1-D map as one row as long as
    // its only dimension.
    const int rowsOfGrid = dimensions_ == 2 ? codebook_.Grid()[0] : 1;
    const int columnsOfGrid = dimensions_ == 0 ? codebook_.Units() : codebook_.Grid().back();
    return "% " + std::to_string(rowsOfGrid) + " " + std::to_string(columnsOfGrid) + "\n% " + std::to_string(rows) +
           "\n";
  }
  if (columns_.keyed)
    AppendCsvField(head, columns_.keyName, ',');
  else
    head += "row";
  head += ",unit";
  for (const std::string& name : GridCoordinateNames(dimensions_)) head += "," + name;
  head += ",distance";
  if (columns_.second) head += ",second_unit,second_distance,neighbours";
  if (columns_.predictions) head += ",label,share";
  if (columns_.clusters) head += ",cluster";
  head += '\n';
  return head;
}

void TAnswerLines::Append(std::string& out, long long number, std::string_view key, const TRowAnswer& answer,
                          const TLabelList* labels) const {
  TS_ASSERT(answer.unit >= 0);
  // Without a grid nothing may be read through this pointer: the code below then writes the unit's
  // number as the column and 0 as the row, or no coordinates at all in a CSV.
  const int* at = coordinates_.data() + static_cast<std::size_t>(answer.unit) * dimensions_;
  if (format_ == TAnswerFormat::Vis) {
    // Column before row: a unit at grid place (0,1) of a 2 x 2 map gives "1 0" here and row 0,
    // column 1 in the bm layout.
    AppendWhole(out, dimensions_ == 0 ? answer.unit : at[dimensions_ - 1]);
    out += ' ';
    AppendWhole(out, dimensions_ == 2 ? at[0] : 0);
    out += ' ';
    AppendNumber(out, answer.distance);
    if (labels)
      for (const TLabel& label : *labels)
        if (label.text) {
          out += ' ';
          out += *label.text;
        }
    out += '\n';
    return;
  }
  if (format_ == TAnswerFormat::Bm) {
    if (columns_.keyed) {
      // Checked before anything is appended, so a refused key leaves `out` as it was. The key is
      // then copied as text, not rewritten from its value.
      if (!ParseIntegerText(key, LLONG_MIN, LLONG_MAX))
        ThrowInterchange("the key \"" + std::string(key) + "\" is not a whole number, as the keys of a .bm file are");
      out += key;
    } else {
      AppendWhole(out, number);
    }
    out += '\t';
    AppendWhole(out, dimensions_ == 2 ? at[0] : 0);
    out += '\t';
    AppendWhole(out, dimensions_ == 0 ? answer.unit : at[dimensions_ - 1]);
    out += '\n';
    return;
  }
  if (columns_.keyed)
    AppendCsvField(out, key, ',');
  else
    AppendWhole(out, number);
  out += ',';
  AppendWhole(out, answer.unit);
  for (int d = 0; d < dimensions_; ++d) {
    out += ',';
    AppendWhole(out, at[d]);
  }
  out += ',';
  AppendNumber(out, answer.distance);
  if (columns_.second) {
    out += ',';
    // Without a second unit both of its fields are left empty but their commas stay, so later
    // fields keep their place under the header.
    if (answer.second >= 0) {
      AppendWhole(out, answer.second);
      out += ',';
      AppendNumber(out, answer.secondDistance);
    } else {
      out += ',';
    }
    out += answer.neighbours ? ",1" : ",0";
  }
  if (columns_.predictions) {
    const TUnitPrediction& p = columns_.predictions->ForUnit(answer.unit);
    out += ',';
    // A negative index means no prediction, and it must not reach predictedText_. The text found
    // there is already quoted.
    if (p.label >= 0) {
      out += predictedText_[static_cast<std::size_t>(p.label)];
      out += ',';
      AppendNumber(out, p.share);
    } else {
      out += ',';
    }
  }
  if (columns_.clusters) {
    out += ',';
    AppendWhole(out, (*columns_.clusters)[static_cast<std::size_t>(answer.unit)]);
  }
  out += '\n';
}

/*
 * Streams data files as labelled rows and writes any row source in the same format. The
 * constructor runs Rewind, which opens the input, clears what the last pass noticed and reads the
 * dimension; Next then continues from the line after it. Notes and WeightLine therefore tell only
 * of the rows read so far in the current pass, and are complete once Next has returned false.
 */
#include "SomPakData.h"

#include <ostream>
#include <string_view>
#include <utility>

#include "LabelText.h"
#include "NumberText.h"
#include "TextLine.h"

namespace {

bool IsMissingMark(std::string_view token) { return token == "x" || token == "X"; }

}  // namespace

TSomPakDataSource::TSomPakDataSource(TOpenInput open, TMissing missing)
    : open_(std::move(open)), missing_(missing) {
  // Reading the dimension line here makes Inputs() valid as soon as the source exists.
  Rewind();
}

void TSomPakDataSource::Rewind() {
  in_ = open_();
  if (!in_) ThrowInterchange("cannot open the file");
  dropped_ = 0;
  fixedSeen_ = false;
  weightLine_ = 0;
  long long number = 0;
  std::vector<std::string_view> tokens;
  for (;;) {
    if (!ReadTextLine(*in_, line_, number)) ThrowInterchange("no dimension line", number);
    if (!line_.empty() && line_[0] == '#') continue;
    SplitBlanks(line_, tokens);
    if (tokens.empty()) continue;
    const auto dim = ParseIntegerText(tokens[0], 1, kMaxSomPakDim);
    if (!dim)
      ThrowInterchange("the first line must give the dimension, a whole number from 1 to " +
                           std::to_string(kMaxSomPakDim),
                       number, 1);
    dim_ = static_cast<int>(*dim);
    return;
  }
}

bool TSomPakDataSource::Next(TRow& row) {
  std::vector<std::string_view> tokens;
  // Starts at 0 on every call, yet faults name the right line because the count is kept by the
  // reader, not here.
  long long number = 0;
  while (ReadTextLine(*in_, line_, number)) {
    if (!line_.empty() && line_[0] == '#') continue;
    SplitBlanks(line_, tokens);
    if (tokens.empty()) continue;
    if (tokens.size() < static_cast<std::size_t>(dim_))
      ThrowInterchange(std::to_string(tokens.size()) + " items where a row needs " + std::to_string(dim_) +
                           " values",
                       number);
    // The row is reused, so a dropped row's values are simply overwritten by the next one, and
    // after a false return they may still hold leftovers.
    row.values.resize(static_cast<std::size_t>(dim_));
    bool missing = false;
    for (int i = 0; i < dim_; ++i) {
      const std::string_view t = tokens[static_cast<std::size_t>(i)];
      if (IsMissingMark(t)) {
        if (missing_ == TMissing::Refuse)
          ThrowInterchange("a missing value \"x\"; a data set has no missing values (--missing drop-row "
                           "leaves such rows out)",
                           number, i + 1);
        // The loop goes on after a missing value, so a malformed number or weight later in the row
        // still throws even though the row will be dropped.
        missing = true;
        continue;
      }
      const TNumberParse p = ParseNumberText(t, row.values[static_cast<std::size_t>(i)]);
      if (p != TNumberParse::Number)
        ThrowInterchange("\"" + std::string(t) + "\" is not a finite number", number, i + 1);
    }
    std::string label;
    // Kept apart from the label until the end of the row, so "weight=3 red" and "red weight=3"
    // give the same result. Of several weights the last one holds.
    double weight = 1.0;
    for (std::size_t i = static_cast<std::size_t>(dim_); i < tokens.size(); ++i) {
      const std::string_view t = tokens[i];
      if (t.substr(0, 7) == "weight=") {
        if (ParseNumberText(t.substr(7), weight) != TNumberParse::Number)
          ThrowInterchange("\"" + std::string(t) + "\" does not give a weight", number, static_cast<int>(i) + 1);
        // Noted even when the row has no label or is about to be dropped.
        if (weight != 1.0 && weightLine_ == 0) weightLine_ = number;
      } else if (t.substr(0, 6) == "fixed=") {
        fixedSeen_ = true;
      } else if (label.empty()) {
        // Later labels are skipped without being encoded, so their length is not checked.
        const auto word = EncodeLabelToken(t);
        if (!word) ThrowInterchange("a label longer than a data set can hold", number, static_cast<int>(i) + 1);
        label = *word;
      }
    }
    // Tested after the qualifiers, so a "fixed=" in a dropped row still gets its note.
    if (missing) {
      ++dropped_;
      continue;
    }
    row.labels = label.empty() ? TLabelList() : TLabelList(label.c_str(), weight);
    return true;
  }
  return false;
}

std::vector<std::string> TSomPakDataSource::Notes() const {
  std::vector<std::string> notes;
  if (fixedSeen_) notes.push_back("\"fixed=\" qualifiers are ignored: a data set cannot fix a row to a unit");
  if (dropped_ > 0)
    notes.push_back(std::to_string(dropped_) + (dropped_ == 1 ? " row" : " rows") +
                    " with a missing value left out");
  return notes;
}

void WriteSomPakData(TRowSource& source, std::ostream& out) {
  std::string line = std::to_string(source.Inputs()) + '\n';
  out << line;
  // Starts from the first row even if the caller has already read some.
  source.Rewind();
  TRow row;
  while (source.Next(row)) {
    line.clear();
    for (const double v : row.values) {
      AppendNumber(line, v);
      line += ' ';
    }
    // A weight is written only beside a label, and labels after the first are not written.
    if (row.labels.count > 0 && row.labels.labels[0].text) {
      const TLabel& first = row.labels.labels[0];
      line += *first.text;
      line += ' ';
      if (first.weight != 1.0) {
        line += "weight=";
        AppendNumber(line, first.weight);
        line += ' ';
      }
    }
    line += '\n';
    out << line;
  }
}

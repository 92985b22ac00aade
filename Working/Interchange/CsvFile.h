#ifndef TESSEL_INTERCHANGE_CSVFILE_H
#define TESSEL_INTERCHANGE_CSVFILE_H

// CSV files (RFC 4180) as tables, both ways.
//
//   file    = [BOM] skipped record *(lineend record) [lineend]
//   skipped = the first `skipLines` lines, whatever they hold
//   record  = field *(delimiter field)
//   field   = quoted | plain
//   quoted  = '"' *(any byte but '"' | '""') '"'    may hold delimiters and line ends
//   plain   = *(any byte but delimiter, CR, LF)      a '"' inside is an ordinary byte
//   lineend = CRLF | LF
//
// A whitespace-separated table, as somoclu and many other tools write one,
// is read line by line instead:
//
//   record  = *blank field *(blank+ field) *blank   blank: a space or a tab
//   field   = quoted | plain                        a quoted field ends on its line
//   comment = *blank "#" ... lineend                skipped, as blank lines are
//
// It is read so when asked (TSplit::Whitespace), or when the split is left
// to the file and its first two lines that are not blank or comments hold no
// delimiter, tab or quote and split at blanks into the same number of
// fields, two or more (or there is one such line).
//
// Completely empty lines are skipped. Every row must have as many fields as
// the first row below the header. A header that differs from it is refused,
// naming both lines, unless the header was asked for (`header` Yes) or the
// columns were chosen (`columns` or `label`): so a count line such as
// scikit-learn's "150,4,setosa,versicolor,virginica" is never taken for the
// names of the columns unasked. A first line that looks like such a count
// line (two whole numbers, then only texts or empty fields) is refused with
// the same hint (`skipLines` 1) where it was taken for a header by default
// or where its fields are empty past the numbers. A field holds at most
// kMaxCsvField bytes and a record at most kMaxCsvFields fields.
//
// Choosing the table from the file, in this order:
//  - Header: `header` forces it either way; by default the first record is a
//    header when some column holds a number in the second record but not in
//    the first (with one record only: when none of its fields is a number).
//  - Label: `label` names a column (a header name, or a 1-based number: a
//    text of digits is always a number); by default a header column named
//    "label" (any case), else the one column whose first data cell is not a
//    number when there is exactly one, else none. "none" asks for none.
//  - Weight: `weight` likewise; by default a header column named "weight".
//  - Key: `key` likewise, and only when given: a column whose cells are
//    kept as they stand as each row's key (TRow::key), named by its header
//    name (KeyName(), "key" without a header). It is never an input, the
//    label or the weight.
//  - Inputs: `columns`, a comma-separated list of names, numbers and ranges
//    "N-M", in the order given; by default every other column whose first
//    data cell is a number or empty, "NA" or "NaN" (those then fail below).
//    The columns so left out are named in one of Notes() where the label
//    was chosen by default too.
//
// Cells: an input cell must be a finite number (blanks around it allowed);
// an empty cell, "NA" or "NaN" is refused with its line and column, since a
// data set has no missing value. With `decimal` ',' the numbers have a
// decimal comma ("13,2") and a point in one is refused; without it, a column
// that would be left out or taken as the label by default, whose first data
// cell is a number with a decimal comma, is refused naming the option (only
// where the delimiter is not a comma: there a comma in a quoted number is
// rather a thousands separator). An empty label cell is a row without a
// label; other label texts are carried as LabelText.h describes. An empty
// weight cell is weight 1.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "NumberText.h"
#include "RowSource.h"

constexpr std::size_t kMaxCsvField = 1 << 20;
constexpr std::size_t kMaxCsvFields = 1 << 16;

enum class THeader { Detect, Yes, No };
// Detect: whitespace-separated where the head of the file says so (above),
// else `delimiter`.
enum class TSplit { Detect, Delimiter, Whitespace };

struct TCsvOptions {
  char delimiter = ',';  // with `decimal` ',' and TSplit::Detect, ';' takes the place of ','
  TSplit split = TSplit::Detect;
  char decimal = '.';   // or ','; never the delimiter
  long long skipLines = 0;
  THeader header = THeader::Detect;
  std::string columns;  // empty: the default
  std::string label;
  std::string weight;
  std::string key;  // empty: no key column
};

// Splits a CSV input into records; used by the table reader and by sniffing.
class TCsvRecords {
 public:
  TCsvRecords(TBufferedReader& in, char delimiter);
  // The first `skipLines` lines are passed over (after a byte order mark);
  // `whitespace` splits as a whitespace-separated table.
  TCsvRecords(TBufferedReader& in, char delimiter, bool whitespace, long long skipLines);
  // The next record's fields, which stay valid until the next call; false at
  // the end. Throws TInterchangeError for an unclosed quote, text after a
  // closing quote, or a field or record over the limits.
  bool Next(std::vector<std::string_view>& fields);
  // The same, copied out, for the few records at the head of a file.
  bool Next(std::vector<std::string>& fields);
  // The records from here to the end, counted without taking them apart, for
  // writers that need the count before the rows; faults are not looked for
  // (Next finds them). The records are consumed and Line() is no longer
  // right: count on a reader of its own.
  long long CountRest();
  long long Line() const { return line_; }  // the line the last record began on

 private:
  bool NextSplitAtBlanks(std::vector<std::string_view>& fields);

  TBufferedReader& in_;
  char delimiter_;
  bool whitespace_ = false;
  std::string lineText_;
  long long line_ = 0;
  std::string text_;               // the last record's fields, one after the other
  std::vector<std::size_t> ends_;  // where each of them ends in text_
};

class TCsvSource : public TRowSource {
 public:
  // Reads the head of the input to choose header, columns and label; throws
  // TInterchangeError for a bad option ("--label: no column named ...",
  // "--decimal ," with the delimiter ",") or a fault there.
  TCsvSource(TOpenInput open, const TCsvOptions& options);
  int Inputs() const override { return static_cast<int>(inputs_.size()); }
  bool Labelled() const override { return label_ >= 0; }
  bool Next(TRow& row) override;
  void Rewind() override;
  // Counts the records without converting their cells.
  long long Count() override;
  bool Keyed() const override { return key_ >= 0; }
  std::string KeyName() const override;
  // The chosen columns, 0-based, for messages and tests.
  const std::vector<int>& InputColumns() const { return inputs_; }
  int LabelColumn() const { return label_; }
  int WeightColumn() const { return weight_; }
  int KeyColumn() const { return key_; }
  bool HasHeader() const { return header_; }
  bool SplitsAtBlanks() const { return whitespace_; }
  // What the user should hear of the choice: the columns left out of the
  // inputs by default, one note naming them all.
  const std::vector<std::string>& Notes() const { return notes_; }
  // The header's fields as the file gives them; empty without a header.
  const std::vector<std::string>& HeaderNames() const { return names_; }

 private:
  TOpenInput open_;
  TCsvOptions options_;
  std::unique_ptr<TBufferedReader> in_;
  std::unique_ptr<TCsvRecords> records_;
  std::vector<std::string_view> fields_;
  char delimiter_ = ',';
  bool whitespace_ = false;
  std::string cell_;  // a decimal-comma cell with its comma turned into a point
  std::vector<std::string> notes_;
  std::size_t width_ = 0;
  long long widthLine_ = 0;  // the first data row's, which sets the width
  bool header_ = false;
  std::vector<std::string> names_;
  std::vector<int> inputs_;
  int label_ = -1;
  int weight_ = -1;
  int key_ = -1;

  std::unique_ptr<TCsvRecords> OpenRecords(std::unique_ptr<TBufferedReader>& in) const;
  TNumberParse ParseCell(std::string_view text, double& value);
  [[noreturn]] void NotANumber(std::string_view text, long long line, int column) const;
};

// Appends `text` to `line` as one CSV field: quoted where it holds the
// delimiter, a quote, a line end or a blank at either end, quotes doubled.
void AppendCsvField(std::string& line, std::string_view text, char delimiter);

// Writes the table as CSV with a header: "input1" ... "inputN", then, for a
// labelled source, "label" and "weight". A row gives one line per label (a
// map file thus one line per unit and label, with the summed weight), and a
// labelled row without labels one line with both cells empty. Numbers in the
// shortest form that reads back to the same double; a field holding the
// delimiter, a quote, a line end or a blank at either end is quoted. Lines
// end in LF. Throws what the source throws.
void WriteCsv(TRowSource& source, std::ostream& out, char delimiter = ',');

#endif

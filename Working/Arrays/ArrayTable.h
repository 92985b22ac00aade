#ifndef TESSEL_ARRAYS_ARRAYTABLE_H
#define TESSEL_ARRAYS_ARRAYTABLE_H

// Tables between arrays and files: a table's inputs as one block of doubles,
// its label lists beside them, and the faults of what a caller hands in.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Data.h"
#include "Label.h"

// Rows borrowed from the caller: `rows` rows of `inputs` doubles, row after
// row. `name` is what the caller's users call them, for messages ("X" in
// Python, "rows" in C++).
struct TRowBlock {
  TRowBlock() = default;
  TRowBlock(const double* rowValues, int rowCount, int inputCount, const char* rowsName = "X")
      : values(rowValues), rows(rowCount), inputs(inputCount), name(rowsName) {}

  const double* values = nullptr;
  int rows = 0;
  int inputs = 0;
  const char* name = "X";

  const double* Row(int r) const {
    return values + static_cast<std::size_t>(r) * static_cast<std::size_t>(inputs);
  }
};

// Bad values handed in (the rows, the weights, the labels, the options). The
// message names the row where one is at fault ("X[3] holds ..."), counted
// from 0 as an array index is.
struct TArrayError {
  explicit TArrayError(std::string text, long long at = -1) : message(std::move(text)), row(at) {}
  std::string message;
  long long row;  // the row at fault, or -1
};

// A file that cannot be read or written: the message starts with the file's
// name and, for a fault inside it, its line (and column where known).
struct TArrayFileError {
  explicit TArrayFileError(std::string text, std::string name = {}, long long atLine = 0,
                           long long atColumn = 0, long long atRow = -1)
      : message(std::move(text)), file(std::move(name)), line(atLine), column(atColumn), row(atRow) {}
  std::string message;
  // Where, as far as known: the file's name, its line and column counted
  // from 1 (0 when unknown) and the row counted from 0 (-1 when unknown).
  std::string file;
  long long line;
  long long column;
  long long row;
};

// Throws TArrayError naming the first row that holds a value that is not a
// finite number ("X[3] holds ...").
void CheckFiniteRows(const TRowBlock& rows);

// Whether `text` can stand as a label in a data set file: one word of the
// bytes '!' to '~' other than , [ ] / * = < >, not longer than a token.
bool IsLabelWord(const std::string& text);
// A label list for row `row` of `labels` (its name in messages), a text that
// repeats merged into its first place with the weights summed, as the data
// set reader reads such a row; throws
// TArrayError for a text that is not a label word or a weight that is not
// a finite number.
TLabelList CheckedLabels(std::vector<TLabel> labels, const std::string& name, long long row);

// A table of `rows` with, when `labels` is not null, a label list per row
// (moved in). Throws TArrayError for a value that is not finite (naming
// "X[row]") and for a count of lists that differs from the rows.
std::unique_ptr<Data> TableOf(const TRowBlock& rows, std::vector<TLabelList>* labels);

struct TArrayTable {
  int rows = 0;
  int inputs = 0;
  std::vector<double> values;  // rows * inputs, row after row
  bool labelled = false;       // the file keeps labels; then one list per row
  std::vector<TLabelList> labels;
};

// The first table of a data set file (its inputs and labels; outputs and a
// second table are not read), or a table in another format told apart by
// content (CSV, SOM_PAK data, ESOM .lrn) read as TesselTrain and
// TesselConvert read it. Throws TArrayFileError.
TArrayTable ReadArrayTable(const std::string& fileName);

// A data set file of `rows` with, when `labels` is not null, a label list per
// row; written as Tessel writes its files. Throws TArrayError for the values
// and lists as TableOf does and for rows of no inputs without labels (a file
// of no table), TArrayFileError when the file cannot be written.
void WriteArrayTable(const std::string& fileName, const TRowBlock& rows,
                     std::vector<TLabelList>* labels);

#endif

#ifndef TESSEL_INTERCHANGE_SOMPAKDATA_H
#define TESSEL_INTERCHANGE_SOMPAKDATA_H

// SOM_PAK data files (.dat) as tables, both ways.
//
//   file    = *comment dimline *(comment | blank | row)
//   comment = "#" ... lineend                    a line whose first byte is "#"
//   dimline = dim [item ...]                     items after dim are ignored
//   row     = value{dim} *(label | "weight=" W | "fixed=" x "," y)
//   value   = number | "x"                       "x" (any case) is missing
//
// Of several labels the first is the row's label, as SOM_PAK's calibration
// counts only the first; "weight=W" becomes that label's weight (a row
// without a label has nothing to weigh); "fixed=" is ignored with one note
// per pass. A label token is taken as LabelText.h's word form.

#include <iosfwd>
#include <string>
#include <vector>

#include "RowSource.h"

constexpr long kMaxSomPakDim = 1 << 20;

enum class TMissing { Refuse, DropRow };

class TSomPakDataSource : public TRowSource {
 public:
  // Reads the dimension line. Throws TInterchangeError with the line (and,
  // for a value, the 1-based column) for every fault of the file; a missing
  // value too, unless `missing` drops its row.
  TSomPakDataSource(TOpenInput open, TMissing missing);
  int Inputs() const override { return dim_; }
  bool Labelled() const override { return true; }
  bool Next(TRow& row) override;
  void Rewind() override;
  // What the last pass noticed for the user: ignored "fixed=" qualifiers and
  // the rows dropped for missing values. Emptied by Rewind().
  std::vector<std::string> Notes() const;
  // The first line of the last pass with a "weight=" other than 1, 0 for
  // none: for a reader that keeps only the inputs, to say so.
  long long WeightLine() const { return weightLine_; }

 private:
  TOpenInput open_;
  TMissing missing_;
  std::unique_ptr<TBufferedReader> in_;
  int dim_ = 0;
  long long dropped_ = 0;
  bool fixedSeen_ = false;
  long long weightLine_ = 0;
  std::string line_;
};

// The header line (the dimension), then per row its values in the shortest
// form that reads back to the same double, each followed by a blank, the
// first label followed by a blank and "weight=W " when W is not 1.
void WriteSomPakData(TRowSource& source, std::ostream& out);

#endif

#ifndef TESSEL_INTERCHANGE_ESOMLRN_H
#define TESSEL_INTERCHANGE_ESOMLRN_H

// ESOM data files (.lrn), with the class file (.cls) beside them, as labelled
// tables, both ways.
//
//   lrn  = *comment "%" n  "%" m  "%" type{m}  ["%" name{m}]  *("%" ...)  row{n}
//   row  = key value{m-1}                   tab- or blank-separated
//   type = 9 (the key, exactly one) | 1 (an input) | anything else (ignored)
//   cls  = "%" n  *("%" class name [r g b])  *(key class)
//
// The .cls rows are read beside the .lrn rows and must give the same keys in
// the same order (as ESOM writes them), so neither file is held in memory. A
// row's label is its class's name when a "%" line names it, otherwise the
// class number as text; class 0 without a name is no label. Each row's key
// is kept as TRow::key, as the file gives it (a whole number); column names
// are not kept.

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "RowSource.h"

// The .cls that sits beside an .lrn: the same name with ".cls" in place of
// its extension (or added when it has none).
std::string ClassFileFor(const std::string& lrnName);

constexpr long kMaxEsomClasses = 1 << 16;

class TEsomLrnSource : public TRowSource {
 public:
  // `openClasses` may be empty: no .cls, no labels. Throws TInterchangeError
  // for every fault; one in the class file names `classFile` as its file.
  TEsomLrnSource(TOpenInput openData, TOpenInput openClasses, std::string classFile = "");
  int Inputs() const override { return static_cast<int>(inputs_.size()); }
  bool Labelled() const override { return static_cast<bool>(openClasses_); }
  bool Next(TRow& row) override;
  void Rewind() override;
  bool Keyed() const override { return true; }

 private:
  void ReadDataHeader();
  void ReadClassHeader();
  bool NextRow(TRow& row);

  TOpenInput openData_, openClasses_;
  std::unique_ptr<TBufferedReader> data_, classes_;
  long long rows_ = 0;
  long long read_ = 0;
  std::size_t width_ = 0;
  std::size_t keyColumn_ = 0;
  std::vector<std::size_t> inputs_;
  std::map<long long, std::string> names_;
  std::string pendingClass_;  // the first .cls row, read with its header
  long long pendingLine_ = 0;
  bool inClassFile_ = false;  // where a fault lies
  std::string classFile_;
  std::string line_;
};

// Writes the .lrn ("% n", "% m", "% 9 1 ... 1", "% Key input1 ...", rows of
// key and values, tab-separated, values in the shortest form that reads back
// to the same double; keys are the row numbers 1..n) and, when `classes` is
// given and the source is labelled, the .cls. Each row's first label gives
// its class: when every label is a whole number from 1 up, that number, with
// no name lines; otherwise the labels are numbered 1, 2, ... in order of
// first appearance and named in "% k name" lines. A row without a label is
// class 0. The rows are read twice (counts and classes first). Throws
// TInterchangeError for more than kMaxEsomClasses distinct labels.
void WriteEsomLrn(TRowSource& source, std::ostream& lrn, std::ostream* classes);

#endif

#ifndef TESSEL_INTERCHANGE_ROWSOURCE_H
#define TESSEL_INTERCHANGE_ROWSOURCE_H

// What every interchange reader and writer shares: the error they throw, one
// row of a table as it streams through, and the source that hands the rows
// out one at a time, so that a conversion holds one row, never the file.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Label.h"
#include "ParseTools.h"

// Thrown by value for every fault in a file or in what a writer is given.
// `line` (1-based) and `column` (1-based field or value number) are 0 where
// they are not known; the message never repeats them, the caller prints them
// beside the file name.
struct TInterchangeError {
  std::string message;
  long long line = 0;
  int column = 0;
  std::string file;  // empty: the file being read; else a file beside it
};

[[noreturn]] void ThrowInterchange(std::string message, long long line = 0, int column = 0);
// ", line L, column C" for what is known of the place, for messages that
// name the file first.
std::string PlaceOf(const TInterchangeError& error);

// One row: its input values, its labels (empty when the row has none) and,
// from a source that is Keyed(), its key as the file gives it (an ESOM
// key, a CSV --key cell); empty otherwise.
struct TRow {
  std::vector<double> values;
  TLabelList labels;
  std::string key;
};

// Rows taken many at a time (TRowSource::TakeRows): row r's inputs are
// values[r * inputs ...], its labels labels[r] and its key keys[r], the
// last two only where asked for and the source has them. The vectors keep
// their room from one chunk to the next.
struct TRowChunk {
  int inputs = 0;
  int rows = 0;
  std::vector<double> values;
  std::vector<TLabelList> labels;
  std::vector<std::string> keys;
};

// Opens the input afresh at its start; null when it cannot be opened. A
// source reopens rather than seeking back, so that line numbers start at 1
// again on every pass.
using TOpenInput = std::function<std::unique_ptr<TBufferedReader>()>;
TOpenInput OpenFileInput(const std::string& fileName);
TOpenInput OpenTextInput(std::string text);

// A table read row by row. Inputs() and Labelled() are known once the source
// is made (readers look at the file's head for them). Next() fills `row` and
// returns false at the end; Rewind() starts the rows again, so a writer that
// needs the row count before the rows can read them twice. Both throw
// TInterchangeError for a fault in the input.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  virtual int Inputs() const = 0;
  virtual bool Labelled() const = 0;
  virtual bool Next(TRow& row) = 0;
  virtual void Rewind() = 0;
  // The rows from the start, the source rewound afterwards. Reads them all
  // with Next unless a source knows a quicker way; a quicker count need not
  // look for faults, so a writer that counts first must still find Next's
  // rows to be exactly that many.
  virtual long long Count();
  // Appends the inputs of the rows still to come, row after row, to
  // `values`, and returns how many rows; stops once past `limit` rows (and
  // returns limit + 1). Next one row at a time unless a source knows a
  // quicker way.
  virtual long long TakeInputs(std::vector<double>& values, long long limit);
  // Whether rows carry a key of their own (TRow::key), and the name a header
  // gives the keys ("key" where the file names none).
  virtual bool Keyed() const { return false; }
  virtual std::string KeyName() const { return "key"; }
  // The next rows, at most `limit` (at least 1), into `chunk`, replacing what
  // it held; returns how many (0 at the end). `labels` asks for the labels of
  // a Labelled() source, keys come with a Keyed() one. Next row by row unless
  // a source knows a quicker way; the rows are Next's either way. On a
  // throw, `chunk` holds the rows read before the fault (chunk.rows of them).
  virtual int TakeRows(TRowChunk& chunk, int limit, bool labels);
};

// Count(), and "more rows than a data set can hold" past INT_MAX.
int CountRows(TRowSource& source);

#endif

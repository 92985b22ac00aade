#ifndef TESSEL_INTERCHANGE_ROWCLASSIFIER_H
#define TESSEL_INTERCHANGE_ROWCLASSIFIER_H

// A table's rows answered by a map and written as an answer file
// (AnswerFile.h), streaming: the rows are read a chunk at a time in order,
// each chunk cut into pieces that the pool's threads answer (AnswerRows) and
// format into lines of their own, and the pieces written in order. So the
// bytes are those of the plain loop
//
//   out << lines.Head(rows)
//   for every row r from 1, in order:
//     lines.Append(out, r, row.key, AnswerRows(row), row.labels)
//
// for any number of threads and any chunk, and memory holds one chunk
// whatever the number of rows. A source whose rows' count the layout needs
// first (bm) is read twice.

#include <iosfwd>

#include "AnswerFile.h"
#include "Codebook.h"
#include "ConfusionTable.h"
#include "RowSource.h"
#include "UnitPredictions.h"
#include "WorkerPool.h"

// Thrown for a row no unit wins (a value that is not finite, or every unit
// at least 1e30 away in squared distance): `row` counts from 1, `input` is
// the first input that is not finite (from 1), 0 when all are.
struct TNoWinnerRow {
  long long row = 0;
  int input = 0;
};

struct TClassifyRun {
  // With a confusion table, the rows' labels are counted against what
  // `predictions` (which must then be given) says of their units; the rows
  // of a source without labels count nothing.
  const TUnitPredictions* predictions = nullptr;
  TConfusionTable* confusion = nullptr;
  bool second = false;  // answer the second unit too (the lines must ask for it)
  int pieceRows = 1024;  // rows per piece of work; a chunk is a few pieces per thread
};

// Writes the answers for every row of `source` (from its start) to `out`;
// returns the number of rows. The codebook's inputs must be the source's.
// Throws the first fault in row order, whatever the threads and pieces:
// what the source throws, TInterchangeError from the lines, TNoWinnerRow for
// a row no unit wins; and
// TInterchangeError when a second reading gives another number of rows.
// What was written before a throw stays written: write to a file that
// appears only when whole (OutputFile.h).
long long ClassifyRows(const TCodebook& codebook, const TAnswerLines& lines, TRowSource& source,
                       TWorkerPool& pool, const TClassifyRun& run, std::ostream& out);

#endif

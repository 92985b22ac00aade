/*
 * Answers a table's rows chunk by chunk: the calling thread reads a chunk, the pool's threads
 * answer and format pieces of it, and the calling thread then looks for faults, counts the
 * confusion table and writes the texts in piece order. The workers share the codebook, the search,
 * the lines and the chunk, and put their results into a TPiece of their own. A fault in a chunk's
 * answers or lines ends the run before anything of that chunk is counted or written.
 */
#include "RowClassifier.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "Assertion.h"
#include "WinnerSearch.h"

namespace {

// One piece's work space and result, reused from chunk to chunk.
struct TPiece {
  // Pointers into the chunk's values, good only until the next chunk is read.
  std::vector<const double*> rows;
  std::vector<TRowAnswer> answers;
  std::string text;
  long long noWinner = 0;     // the first row no unit wins, from 1; 0: none
  int input = 0;              // its first input that is not finite, from 1
  std::exception_ptr fault;   // the lines' first fault, in a row before noWinner
};

}  // namespace

long long ClassifyRows(const TCodebook& codebook, const TAnswerLines& lines, TRowSource& source,
                       TWorkerPool& pool, const TClassifyRun& run, std::ostream& out) {
  TS_ASSERT(source.Inputs() == codebook.Inputs());
  TS_ASSERT(run.pieceRows > 0);
  TS_ASSERT(!run.confusion || run.predictions);
  long long expected = -1;
  if (lines.NeedsRowCount()) expected = source.Count();
  source.Rewind();
  out << lines.Head(expected);

  const TWinnerSearch search(codebook);
  const bool wantLabels = source.Labelled() && (lines.NeedsLabels() || run.confusion);
  const bool keyed = source.Keyed();
  // With 1024 rows a piece and 2 threads, a chunk is 8 pieces or 8192 rows.
  const int pieces = 4 * pool.Threads();
  const int chunkRows = run.pieceRows * pieces;
  const std::size_t inputs = static_cast<std::size_t>(codebook.Inputs());
  std::vector<TPiece> piece(static_cast<std::size_t>(pieces));
  TRowChunk chunk;
  long long done = 0;
  for (;;) {
    // A fault in the rows is thrown once the rows read before it are
    // answered, so that an earlier row's fault comes first whatever the
    // chunk's size.
    std::exception_ptr readFault;
    try {
      source.TakeRows(chunk, chunkRows, wantLabels);
    } catch (const TInterchangeError&) {
      readFault = std::current_exception();
    }
    // After a fault this is the number of rows read before it; with none of them to answer, the
    // fault is thrown at once.
    const int rows = chunk.rows;
    if (rows == 0) {
      if (readFault) std::rethrow_exception(readFault);
      break;
    }
    // Rounded up: 41 rows in pieces of 37 make 2 pieces, the second with 4 rows.
    const int used = (rows + run.pieceRows - 1) / run.pieceRows;
    pool.Run(used, [&](int p, int) {
      TPiece& w = piece[static_cast<std::size_t>(p)];
      const int first = p * run.pieceRows;
      const int count = std::min(run.pieceRows, rows - first);
      w.rows.resize(static_cast<std::size_t>(count));
      w.answers.resize(static_cast<std::size_t>(count));
      w.text.clear();
      w.noWinner = 0;
      w.fault = nullptr;
      for (int i = 0; i < count; ++i)
        w.rows[static_cast<std::size_t>(i)] = chunk.values.data() + static_cast<std::size_t>(first + i) * inputs;
      AnswerRows(codebook, search, w.rows.data(), count, run.second, w.answers.data());
      for (int i = 0; i < count; ++i) {
        const std::size_t r = static_cast<std::size_t>(first + i);
        const TRowAnswer& answer = w.answers[static_cast<std::size_t>(i)];
        const long long number = done + static_cast<long long>(r) + 1;
        if (answer.unit < 0) {
          w.noWinner = number;
          w.input = 0;
          // Runs backwards, so the lowest such input is the last to be stored; 0 stays when all
          // are finite.
          for (std::size_t j = inputs; j-- > 0;)
            if (!std::isfinite(w.rows[static_cast<std::size_t>(i)][j])) w.input = static_cast<int>(j) + 1;
          return;
        }
        try {
          lines.Append(w.text, number, keyed ? std::string_view(chunk.keys[r]) : std::string_view(), answer,
                       wantLabels ? &chunk.labels[r] : nullptr);
        } catch (...) {
          // Kept for the calling thread, which can tell whether an earlier piece has a fault too.
          w.fault = std::current_exception();
          return;
        }
      }
    });
    // A piece stops at its own first fault and holds at most one, so the first found in piece
    // order is the first in row order.
    for (int p = 0; p < used; ++p) {
      const TPiece& w = piece[static_cast<std::size_t>(p)];
      if (w.fault) std::rethrow_exception(w.fault);
      if (w.noWinner > 0) throw TNoWinnerRow{w.noWinner, w.input};
    }
    // Counted by the calling thread alone, so the table needs no lock. With pieces of 37, row 40
    // of the chunk (from 0) is answer 3 of piece 1.
    if (run.confusion && wantLabels)
      for (int r = 0; r < rows; ++r) {
        const TRowAnswer& answer =
            piece[static_cast<std::size_t>(r / run.pieceRows)].answers[static_cast<std::size_t>(r % run.pieceRows)];
        run.confusion->Add(chunk.labels[static_cast<std::size_t>(r)], run.predictions->ForUnit(answer.unit).label);
      }
    for (int p = 0; p < used; ++p) {
      const std::string& text = piece[static_cast<std::size_t>(p)].text;
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    done += rows;
    if (readFault) std::rethrow_exception(readFault);
  }
  // `expected` is still -1 when the layout needed no count.
  if (expected >= 0 && done != expected)
    ThrowInterchange("the file gave " + std::to_string(expected) + " rows when counted and " +
                     std::to_string(done) + " when read");
  return done;
}

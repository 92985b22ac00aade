#ifndef TESSEL_FILEHANDLER_DATASETROWS_H
#define TESSEL_FILEHANDLER_DATASETROWS_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Label.h"

// A data set file read a block of rows at a time, for callers that use each
// row once (mapping a label file): memory holds the rows of a few blocks,
// whatever the length of the file. What it reads, and every fault with its
// message and line, is what TDataSetReader::Read (DataSetReader.h) gives for
// the same file; both read it with the parsers of DataSetGrammar.h.
//
// With more than one thread, the rows of a file (not a pipe) are split at
// line ends into chunks of about `chunkBytes`, read side by side, each on the
// guess that its first line starts a row outside a comment. The chunks are
// then taken in order: a chunk whose guess the chunk before it disproves (a
// row, a comment or a label list reaching over the split) is read again from
// where that chunk's last row ended, so the result never depends on the
// threads. A chunk reads at most twice the chunk size from its start (a row
// not ended by then is left to the reading in order), so that all readers
// together read each byte a few times at most, on any file; the chunks in
// flight and their buffers fit a fixed budget of memory whatever the number
// of threads. Memory running out throws std::bad_alloc from Next, also
// where a reader thread met it.
class TDataSetRows {
 public:
  static constexpr std::size_t kDefaultChunkBytes = std::size_t{1} << 20;

  // The label lists of a block's rows, as TDataSetReader::ReadLabelList
  // reads them (each text once, weights summed in file order), with their
  // texts in one buffer: a row costs no allocation of its own, which on
  // narrow rows is most of the reading.
  struct TLabels {
    struct TEntry {
      std::size_t start;  // in texts
      std::size_t length;
      double weight;
    };
    std::string texts;
    std::vector<TEntry> entries;
    std::vector<std::size_t> rowStarts{0};  // row r: entries[rowStarts[r] .. rowStarts[r + 1])

    void Clear();
    void Keep(int rows);  // drops the rows from `rows` on
    int Count(int row) const {
      return static_cast<int>(rowStarts[static_cast<std::size_t>(row) + 1] -
                              rowStarts[static_cast<std::size_t>(row)]);
    }
    std::string_view Text(std::size_t entry) const {
      return {texts.data() + entries[entry].start, entries[entry].length};
    }
    std::string_view Text(int row, int i) const {
      return Text(rowStarts[static_cast<std::size_t>(row)] + static_cast<std::size_t>(i));
    }
    double Weight(int row, int i) const {
      return entries[rowStarts[static_cast<std::size_t>(row)] + static_cast<std::size_t>(i)].weight;
    }
    TLabelList List(int row) const;
  };

  // Rows in file order: each row's numbers of both tables (Width() of them),
  // and its label lists where the layout has them.
  struct TBlock {
    long long first = 0;  // the slot of the block's first row, from 0
    int rows = 0;
    std::vector<double> numbers;
    TLabels labels1;
    TLabels labels2;
  };

  // Opens `fileName` and reads its header up to the «[Data]» tag; null when
  // the file cannot be opened. Header faults throw as Read throws them.
  static std::unique_ptr<TDataSetRows> Open(const char* fileName, int threads,
                                            std::size_t chunkBytes = kDefaultChunkBytes);
  ~TDataSetRows();
  TDataSetRows(const TDataSetRows&) = delete;
  TDataSetRows& operator=(const TDataSetRows&) = delete;

  long Rows() const;
  int Inputs() const;
  int ExpectedOutputs() const;  // numbers; 0 when the first table keeps labels
  bool Labels1() const;
  bool Table1() const;
  bool Table2() const;
  int Width() const;
  // The line of the «[Data]» tag's end, where the rows begin.
  int DataLine() const;

  // The next rows; false once every row has been handed out and the end of
  // the file checked. Throws TFileError as Read does.
  bool Next(TBlock& block);

  // ---- One byte range of the rows, for readers that share a file ----------
  //
  // Several processes can read one file's rows, each a range between line
  // starts, and only later learn whether a range really began with a row:
  // a range is read on the guess that its first line starts a row outside a
  // comment, as a chunk is, with neither the header's count of rows nor the
  // end tags checked, and a fault ends its reading instead of being thrown.

  // Where the rows begin (the offset after the «[Data]» tag), and the size of
  // the file (LLONG_MAX for a pipe, which has no ranges).
  long long DataStart() const;
  long long Size() const;
  // The first offset at or after `at` that starts a line, or Size().
  long long LineStartFrom(long long at) const;
  // From now on Next reads the rows that start in [from, to), `from` a line
  // start at or after DataStart() and `to` a line start or Size(). Call it
  // before the first Next. With `startsRow` the caller knows that a row
  // starts at `from` (DataStart(), or where an earlier range's rows ended),
  // and the range is read as the whole file's reader reads it: no guess.
  void Restrict(long long from, long long to, bool startsRow = false);
  // How the reading of the range went, once Next has returned false.
  struct TRangeEnd {
    long long rows = 0;        // handed out
    long long lastRowEnd = 0;  // the offset after the last row, or `from` when none
    bool failed = false;       // a fault ended the reading
    bool failedInHead = false;
    // The range's first chunk: its rows come first, in blocks of their own,
    // and a reader that learns that `from` did not start a row can read
    // [real start, headEnd) again and keep the rest.
    long long headRows = 0;
    long long headEnd = 0;
    // The rows after the head were read from headEnd on: the head's last
    // row ended at or before it.
    bool restFromHeadEnd = true;
    // A guessed head gave up (failed and failedInHead are set too): a row
    // ran on past twice the chunk size, which a guess does not follow, since
    // the guess may have started it inside a long comment. Where the
    // range's rows start, and which they are, is then unknown.
    bool gaveUp = false;
  };
  TRangeEnd RangeEnd() const;
  // Whether the end tags follow `offset`, the end of the last row, as the
  // whole-file reader checks them.
  bool EndsAt(long long offset);

  // The bytes every reader of the rows has gone over so far (chunks read
  // ahead, their reading again in order, a range's head), for tests that
  // check that the reading stays linear in the file's size.
  long long Scanned() const;

 private:
  struct TState;
  explicit TDataSetRows(std::unique_ptr<TState> state);
  std::unique_ptr<TState> state_;
};

#endif

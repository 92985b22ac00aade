/*
 * Supplies the defaults for sources that implement only the pure virtual methods, along with the
 * helpers that raise faults and open inputs. The defaults all pull rows through Next: Count covers
 * the whole table and rewinds at both ends, while TakeInputs and TakeRows carry on from wherever
 * the source stands.
 */
#include "RowSource.h"

#include <climits>
#include <utility>

void ThrowInterchange(std::string message, long long line, int column) {
  throw TInterchangeError{std::move(message), line, column, {}};
}

std::string PlaceOf(const TInterchangeError& error) {
  std::string place;
  if (error.line > 0) place += ", line " + std::to_string(error.line);
  if (error.column > 0) place += ", column " + std::to_string(error.column);
  return place;
}

TOpenInput OpenFileInput(const std::string& fileName) {
  return [fileName] { return TBufferedReader::Open(fileName.c_str()); };
}

TOpenInput OpenTextInput(std::string text) {
  return [text = std::move(text)] { return std::make_unique<TBufferedReader>(text); };
}

long long TRowSource::Count() {
  Rewind();
  TRow row;
  // Counting stops at INT_MAX + 1, which is enough for CountRows to refuse the table without going
  // through the rest.
  long long rows = 0;
  while (Next(row) && rows <= INT_MAX) ++rows;
  Rewind();
  return rows;
}

long long TRowSource::TakeInputs(std::vector<double>& values, long long limit) {
  TRow row;
  long long taken = 0;
  // The limit is tested before Next, so with a limit of 2 and five rows left, three are appended
  // and 3 is returned.
  while (taken <= limit && Next(row)) {
    ++taken;
    values.insert(values.end(), row.values.begin(), row.values.end());
  }
  return taken;
}

int TRowSource::TakeRows(TRowChunk& chunk, int limit, bool labels) {
  const int inputs = Inputs();
  const bool keyed = Keyed();
  labels = labels && Labelled();
  chunk.inputs = inputs;
  chunk.rows = 0;
  chunk.values.clear();
  TRow row;
  while (chunk.rows < limit && Next(row)) {
    // Counted only once Next has returned, so a throw leaves chunk.rows at the complete rows.
    // Labels and keys grow but never shrink, so entries from chunk.rows on may be left over from
    // an earlier chunk.
    const std::size_t r = static_cast<std::size_t>(chunk.rows++);
    chunk.values.insert(chunk.values.end(), row.values.begin(), row.values.end());
    if (labels) {
      if (chunk.labels.size() <= r) chunk.labels.resize(r + 1);
      chunk.labels[r] = std::move(row.labels);
    }
    if (keyed) {
      if (chunk.keys.size() <= r) chunk.keys.resize(r + 1);
      chunk.keys[r].swap(row.key);
    }
  }
  return chunk.rows;
}

int CountRows(TRowSource& source) {
  const long long rows = source.Count();
  if (rows > INT_MAX) ThrowInterchange("more rows than a data set can hold");
  return static_cast<int>(rows);
}

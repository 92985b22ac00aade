// Fuzz target for the data set rows read in chunks side by side, as Tessel's
// threads read them, and by byte ranges, as the ranks of TesselMPI read them.
//
// The input is a file after three bytes that choose the threads (2 to 5),
// the chunk size (1 to 128 bytes) and a split. Its rows are read by one
// reader in order, then in chunks: the rows, their labels and weights, and
// the fault with its message and line must be the same. Then the rows are
// read as two ranges split at a line start, the second on the guess that it
// starts a row, and put together as TesselMPI's rank 0 does: where the guess
// failed or the head gave up, the second range is read again from where the
// first one's rows end (its head only, when the rest still holds). The rows
// must be those of one range over the whole section. Every reading must go
// over each byte a few times at most, on any input. Anything else (a crash,
// a sanitizer report, an assertion, a throw from a range) is a finding.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "BlockTokenizer.h"
#include "DataSetRows.h"
#include "DumpRows.h"
#include "Scratch.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "dataset_chunks_fuzz: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

const TScratch& Scratch() {
  static const TScratch scratch("dataset-chunks-fuzz");
  return scratch;
}

// The bytes a reading may go over: a few times the rows' bytes, and a chunk
// or two of margin.
long long Bound(long long bytes, std::size_t chunk) {
  return 4 * bytes + 8 * static_cast<long long>(chunk) + 64;
}

// All rows a reader gives, and its fault.
struct TAll {
  std::string rows;
  std::string fault;
};

TAll ReadAll(const std::string& path, int threads, std::size_t chunk, long long& scanned) {
  std::unique_ptr<TDataSetRows> rows = TDataSetRows::Open(path.c_str(), threads, chunk);
  Require(rows != nullptr, "the file opened once but not again");
  TAll out;
  TDataSetRows::TBlock block;
  long long next = 0;
  try {
    while (rows->Next(block)) {
      Require(block.first == next, "a block out of order");
      next += block.rows;
      Dump(block, rows->Width(), out.rows);
    }
  } catch (const TFileError& e) {
    out.fault = e.message + " @" + std::to_string(e.line);
  }
  scanned = rows->Scanned();
  return out;
}

struct TRange {
  std::string rows;
  TDataSetRows::TRangeEnd end;
  long long scanned = 0;
};

TRange ReadRange(const std::string& path, int threads, std::size_t chunk, long long from,
                 long long to, bool startsRow) {
  std::unique_ptr<TDataSetRows> rows = TDataSetRows::Open(path.c_str(), threads, chunk);
  Require(rows != nullptr, "the file opened once but not again");
  rows->Restrict(from, to, startsRow);
  TRange range;
  TDataSetRows::TBlock block;
  try {
    while (rows->Next(block)) Dump(block, rows->Width(), range.rows);
  } catch (...) {
    Fail("a range threw");
  }
  range.end = rows->RangeEnd();
  range.scanned = rows->Scanned();
  const TDataSetRows::TRangeEnd& e = range.end;
  Require(e.lastRowEnd >= from && e.lastRowEnd <= rows->Size(), "last row's end out of the file");
  Require(e.headRows <= e.rows && e.headEnd >= from && e.headEnd <= to, "head out of the range");
  Require(!e.failedInHead || e.failed, "a fault in the head that is no fault");
  Require(!e.gaveUp || (e.failedInHead && !startsRow), "a head given up that was no guess");
  return range;
}

// The rows from the `count`-th line of `rows` on.
std::string LinesFrom(const std::string& rows, long long count) {
  std::size_t at = 0;
  for (long long i = 0; i < count && at != std::string::npos; ++i) {
    at = rows.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : rows.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 4096) return 0;
  const int threads = 2 + data[0] % 4;
  const std::size_t chunk = 1 + data[1] % 128;
  const unsigned split = data[2];
  const std::string path = Scratch().File("rows.dat");
  Scratch().Write(path, std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));

  std::unique_ptr<TDataSetRows> whole;
  try {
    whole = TDataSetRows::Open(path.c_str(), 1);
  } catch (const TFileError&) {
    return 0;  // a fault of the header: no rows to read in chunks
  }
  if (!whole) return 0;
  const long long start = whole->DataStart();
  const long long end = whole->Size();
  const long long bytes = end - start;

  long long scanned = 0;
  const TAll one = ReadAll(path, 1, chunk, scanned);
  const TAll chunked = ReadAll(path, threads, chunk, scanned);
  Require(chunked.fault == one.fault, "chunks gave another fault than one reader");
  // Before a fault, each hands out the blocks it has read whole, which
  // depend on how it reads.
  const std::size_t shorter = std::min(one.rows.size(), chunked.rows.size());
  Require(chunked.rows.compare(0, shorter, one.rows, 0, shorter) == 0 &&
              (!one.fault.empty() || chunked.rows.size() == one.rows.size()),
          "chunks gave other rows than one reader");
  Require(scanned <= Bound(bytes, chunk), "chunks went over the rows too often");
  if (!(whole->Table1() || whole->Table2())) return 0;

  const TRange all = ReadRange(path, threads, chunk, start, end, true);
  Require(all.scanned <= Bound(bytes, chunk), "a range went over the rows too often");
  if (one.fault.empty())
    Require(all.rows.compare(0, one.rows.size(), one.rows) == 0,
            "a range over the rows gave other rows than the whole reader");

  const long long at = whole->LineStartFrom(start + bytes * split / 256);
  const TRange first = ReadRange(path, threads, chunk, start, at, true);
  if (first.end.failed) return 0;
  const TRange second = ReadRange(path, threads, chunk, at, end, false);
  Require(second.scanned <= Bound(end - at, chunk), "a range went over its rows too often");
  const long long resume = std::max(first.end.lastRowEnd, at);
  std::string rows = first.rows;
  bool failed = false;
  if (first.end.lastRowEnd <= at && !second.end.gaveUp) {
    rows += second.rows;
    failed = second.end.failed;
  } else if (resume < end) {
    const TDataSetRows::TRangeEnd& s = second.end;
    const bool keepRest =
        s.headEnd < end && resume <= s.headEnd && !s.failedInHead && s.restFromHeadEnd;
    bool done = false;
    if (keepRest) {
      const TRange head = ReadRange(path, threads, chunk, resume, s.headEnd, true);
      if (!head.end.failed && head.end.lastRowEnd <= s.headEnd) {
        rows += head.rows + LinesFrom(second.rows, s.headRows);
        failed = s.failed;
        done = true;
      }
    }
    if (!done) {
      const TRange again = ReadRange(path, threads, chunk, resume, end, true);
      rows += again.rows;
      failed = again.end.failed;
    }
  }
  Require(rows == all.rows, "two ranges put together gave other rows than one");
  Require(failed == all.end.failed, "two ranges put together gave another fault than one");
  return 0;
}

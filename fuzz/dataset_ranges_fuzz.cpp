// Fuzz target for the data set rows read by byte range, as the ranks of
// TesselMPI read them.
//
// The input is a file. Its rows are read whole (one reader, in order), then
// as one range over the whole data section and as two ranges split at a line
// start chosen by the input, on the threads and chunk size it chooses. A
// range never throws for a fault of the file; what it reads is checked:
// - the whole section as a range gives the whole reader's rows first, and
//   ends where the end tags follow when it read exactly the header's rows;
// - when the first of two ranges ends at or before the split without a
//   fault (so a row starts at the split), the two give the one range's
//   rows and fault.
// Ranges that start on a guess are fuzzed by dataset_chunks_fuzz.
// Anything else (a crash, a sanitizer report, an assertion, a throw from a
// range) is a finding.

#include <climits>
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
  std::fprintf(stderr, "dataset_ranges_fuzz: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

const TScratch& Scratch() {
  static const TScratch scratch("dataset-ranges-fuzz");
  return scratch;
}

struct TRange {
  std::string rows;
  TDataSetRows::TRangeEnd end;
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
  const TDataSetRows::TRangeEnd& e = range.end;
  Require(e.lastRowEnd >= from && e.lastRowEnd <= rows->Size(), "last row's end out of the file");
  Require(e.headRows <= e.rows && e.headEnd >= from && e.headEnd <= to, "head out of the range");
  Require(!e.failedInHead || e.failed, "a fault in the head that is no fault");
  return range;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const int threads = 1 + data[0] % 3;
  const std::size_t chunk = 1 + data[0] / 3 % 64;
  const unsigned split = data[1];
  const std::string path = Scratch().File("rows.dat");
  Scratch().Write(path, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

  std::unique_ptr<TDataSetRows> whole;
  try {
    whole = TDataSetRows::Open(path.c_str(), 1);
  } catch (const TFileError&) {
    return 0;  // a fault of the header: no rows to read by range
  }
  if (!whole || !(whole->Table1() || whole->Table2())) return 0;
  const long long start = whole->DataStart();
  const long long end = whole->Size();
  const long long expected = whole->Rows();
  std::string wholeRows;
  bool wholeRead = true;
  TDataSetRows::TBlock block;
  try {
    while (whole->Next(block)) Dump(block, whole->Width(), wholeRows);
  } catch (const TFileError&) {
    wholeRead = false;
  }

  // The rows start at DataStart(), and where a range without a fault ended.
  const TRange all = ReadRange(path, threads, chunk, start, end, true);
  if (wholeRead) {
    Require(all.rows.compare(0, wholeRows.size(), wholeRows) == 0,
            "a range over the rows gave other rows than the whole reader");
    if (all.end.rows == expected) Require(whole->EndsAt(all.end.lastRowEnd), "the end tags moved");
  }

  const long long at = whole->LineStartFrom(start + (end - start) * split / 256);
  const TRange first = ReadRange(path, threads, chunk, start, at, true);
  if (first.end.failed || first.end.lastRowEnd > at) return 0;
  const TRange second = ReadRange(path, threads, chunk, at, end, true);
  Require(first.rows + second.rows == all.rows, "two ranges gave other rows than one");
  Require(second.end.failed == all.end.failed, "two ranges gave another fault than one");
  return 0;
}

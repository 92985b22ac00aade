// Fuzz target for answering a CSV's rows with a map (RowClassifier.h), the
// key column included. The first byte chooses the options (the key column,
// 0 for none, and the layout, with the second unit for CSV), the rest is the
// file. A table the reader accepts must give the same bytes, or the same
// fault, on one thread and on three, and one line per row after the head.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "CsvFile.h"
#include "InterchangeFuzz.h"
#include "RowClassifier.h"

namespace {

// Everything a run gives: its bytes, or its fault.
std::string Answer(const TCodebook& codebook, const TAnswerLines& lines, TRowSource& source, int threads,
                   bool second, long long& rows) {
  TWorkerPool pool(threads);
  TClassifyRun run;
  run.second = second;
  run.pieceRows = 3;
  std::ostringstream out;
  try {
    rows = ClassifyRows(codebook, lines, source, pool, run, out);
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return "error: " + e.message + PlaceOf(e);
  } catch (const TNoWinnerRow& e) {
    return "no winner: " + std::to_string(e.row);
  }
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  TCsvOptions options;
  const int key = data[0] & 3;
  if (key > 0) options.key = std::to_string(key);
  const TAnswerFormat format = (data[0] >> 2) % 3 == 0   ? TAnswerFormat::Csv
                               : (data[0] >> 2) % 3 == 1 ? TAnswerFormat::Vis
                                                         : TAnswerFormat::Bm;
  const bool second = format == TAnswerFormat::Csv && (data[0] & 0x40) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::unique_ptr<TCsvSource> source;
  try {
    source = std::make_unique<TCsvSource>(OpenTextInput(text), options);
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return 0;
  }
  const int inputs = source->Inputs();
  if (inputs > 64) return 0;
  const std::unique_ptr<TKohonenNetwork> map = NewGridMap(2, 3, inputs, 0);
  for (int u = 0; u < 6; ++u)
    for (int j = 0; j < inputs; ++j) SetUnitWeight(*map, u, j, static_cast<double>((u * 7 + j) % 5));
  const TCodebook codebook = TCodebook::Read(*map, "fuzz");
  TAnswerColumns columns;
  columns.second = second;
  columns.keyed = source->Keyed();
  columns.keyName = source->KeyName();
  const TAnswerLines lines(codebook, format, columns);
  long long rows = -1, rowsAgain = -1;
  const std::string one = Answer(codebook, lines, *source, 1, second, rows);
  const std::string three = Answer(codebook, lines, *source, 3, second, rowsAgain);
  Require(one == three, "another answer on three threads");
  Require(rows == rowsAgain, "another number of rows on three threads");
  if (rows >= 0) {
    // A CSV's key may hold a line end inside its quotes: count its records.
    long long written = 0;
    if (format == TAnswerFormat::Csv) {
      TBufferedReader in(one);
      TCsvRecords records(in, ',');
      std::vector<std::string_view> fields;
      try {
        while (records.Next(fields)) ++written;
      } catch (const TInterchangeError&) {
        Fail("the answers do not read back as CSV");
      }
    } else {
      for (const char c : one) written += c == '\n';
    }
    const long long head = format == TAnswerFormat::Bm ? 2 : 1;
    Require(written == rows + head, "not one line per row");
  }
  return 0;
}

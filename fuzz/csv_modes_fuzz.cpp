// Fuzz target for the CSV reader's modes: decimal commas, skipped lines and
// whitespace-separated tables. Two bytes choose the options (delimiter and
// header rule as csv_fuzz does; the split, the decimal mark and 0 to 7 lines
// to skip), the rest is the file. A table the reader accepts must count as
// many rows as it gives, have notes that can be taken, and write to a CSV
// that reads back to the same values, labels and weights.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "CsvFile.h"
#include "InputFormat.h"
#include "InterchangeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char delimiters[] = {',', ';', '\t', ' '};
  static const TSplit splits[] = {TSplit::Detect, TSplit::Delimiter, TSplit::Whitespace, TSplit::Detect};
  TCsvOptions options;
  options.delimiter = delimiters[data[0] & 3];
  options.header = (data[0] >> 2) % 3 == 0 ? THeader::Detect : (data[0] >> 2) % 3 == 1 ? THeader::Yes : THeader::No;
  options.split = splits[data[1] & 3];
  options.decimal = (data[1] & 4) != 0 ? ',' : '.';
  options.skipLines = (data[1] >> 3) & 7;
  if ((data[1] & 0x40) != 0) options.label = "none";
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string first, written;
  try {
    TCsvSource source(OpenTextInput(text), options);
    first = TableBits(source);
    long long rows = 0;
    TRow row;
    for (source.Rewind(); source.Next(row);) ++rows;
    Require(source.Count() == rows, "Count() is not the rows Next gives");
    for (const std::string& note : InputOnlyNotes(source)) Require(!note.empty(), "an empty note");
    std::ostringstream out;
    WriteCsv(source, out, options.delimiter);
    written = out.str();
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return 0;
  }
  TCsvOptions again;
  again.delimiter = options.delimiter;
  again.split = TSplit::Delimiter;
  again.header = THeader::Yes;
  try {
    TCsvSource back(OpenTextInput(written), again);
    Require(TableBits(back) == first, "the written CSV reads back to another table");
  } catch (const TInterchangeError&) {
    Fail("the written CSV does not read back");
  }
  return 0;
}

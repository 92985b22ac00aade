// Fuzz target for the CSV reader. The first byte chooses the delimiter and
// the header rule, the rest is the file. A table the reader accepts is written
// with WriteCsv and must read back to the same values, labels and weights.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "CsvFile.h"
#include "InterchangeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char delimiters[] = {',', ';', '\t', ' '};
  TCsvOptions options;
  options.delimiter = delimiters[data[0] & 3];
  options.header = (data[0] >> 2) % 3 == 0 ? THeader::Detect : (data[0] >> 2) % 3 == 1 ? THeader::Yes : THeader::No;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string first, written;
  try {
    TCsvSource source(OpenTextInput(text), options);
    first = TableBits(source);
    std::ostringstream out;
    WriteCsv(source, out, options.delimiter);
    written = out.str();
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return 0;
  }
  TCsvOptions again;
  again.delimiter = options.delimiter;
  again.header = THeader::Yes;
  try {
    TCsvSource back(OpenTextInput(written), again);
    Require(TableBits(back) == first, "the written CSV reads back to another table");
  } catch (const TInterchangeError&) {
    Fail("the written CSV does not read back");
  }
  return 0;
}

// Fuzz target for the SOM_PAK data file reader. The first byte chooses how
// missing values are met; a table the reader accepts is written with
// WriteSomPakData and must read back to the same values and first labels.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "InterchangeFuzz.h"
#include "SomPakData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TMissing missing = (data[0] & 1) != 0 ? TMissing::DropRow : TMissing::Refuse;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string first, written;
  try {
    TSomPakDataSource source(OpenTextInput(text), missing);
    first = TableBits(source);
    std::ostringstream out;
    WriteSomPakData(source, out);
    written = out.str();
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return 0;
  }
  try {
    TSomPakDataSource back(OpenTextInput(written), TMissing::Refuse);
    Require(TableBits(back) == first, "the written data file reads back to another table");
  } catch (const TInterchangeError&) {
    Fail("the written data file does not read back");
  }
  return 0;
}

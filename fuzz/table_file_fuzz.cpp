// Fuzz target for reading a table file into arrays with the tools' options
// (ReadArrayTableFile): the input is written to a file (the first byte
// chooses the options and whether it is named .lrn, so that an ESOM names
// line is looked for), read, and every answer must be whole: as many values,
// labels, keys and names as the rows and inputs say, or a fault with a
// message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ArrayTableFile.h"
#include "InterchangeFuzz.h"
#include "Scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TScratch scratch("table_file_fuzz");
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string file = scratch.File((choice & 1) != 0 ? "t.lrn" : "t.csv");
  scratch.Write(file, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::vector<TTableArgument> arguments = {
      {"label", "--label", (choice & 2) != 0 ? std::optional<std::string>("2") : std::nullopt},
      {"key", "--key", (choice & 4) != 0 ? std::optional<std::string>("1") : std::nullopt},
      {"decimal", "--decimal", (choice & 8) != 0 ? std::optional<std::string>(",") : std::nullopt},
      {"skip_lines", "--skip-lines", (choice & 16) != 0 ? std::optional<std::string>("1") : std::nullopt},
      {"missing", "--missing", (choice & 32) != 0 ? std::optional<std::string>("drop-row") : std::nullopt},
      {"delimiter", "--delimiter", (choice & 64) != 0 ? std::optional<std::string>("whitespace") : std::nullopt},
  };
  const THeader header = (choice & 128) != 0 ? THeader::Yes : THeader::Detect;
  try {
    const TArrayTableFile table = ReadArrayTableFile(file, arguments, header);
    Require(table.values.size() == static_cast<std::size_t>(table.rows) * static_cast<std::size_t>(table.inputs),
            "values are not rows times inputs");
    Require(table.labels.size() == (table.labelled ? static_cast<std::size_t>(table.rows) : 0u),
            "not one label list per row");
    Require(table.keys.size() == (table.keyed ? static_cast<std::size_t>(table.rows) : 0u), "not one key per row");
    Require(table.names.empty() || table.names.size() == static_cast<std::size_t>(table.inputs),
            "not one name per input");
  } catch (const TArrayError& e) {
    Require(!e.message.empty(), "an option fault without a message");
  } catch (const TArrayFileError& e) {
    Require(!e.message.empty(), "a file fault without a message");
  }
  return 0;
}

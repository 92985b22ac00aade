// Fuzz target for the ESOM .lrn and .cls readers. The input holds the .lrn,
// then, after the first zero byte, the .cls (none without a zero byte). A
// table the readers accept is written as .lrn and .cls and must read back to
// the same values and labels.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "EsomLrn.h"
#include "InterchangeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string lrn = input.substr(0, zero);
  std::string first, writtenLrn, writtenCls;
  bool labelled = false;
  try {
    TEsomLrnSource source(OpenTextInput(lrn),
                          zero == std::string::npos ? TOpenInput() : OpenTextInput(input.substr(zero + 1)));
    first = TableBits(source);
    labelled = source.Labelled();
    std::ostringstream out, classes;
    WriteEsomLrn(source, out, &classes);
    writtenLrn = out.str();
    writtenCls = classes.str();
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return 0;
  }
  try {
    TEsomLrnSource back(OpenTextInput(writtenLrn), labelled ? OpenTextInput(writtenCls) : TOpenInput());
    Require(TableBits(back) == first, "the written .lrn and .cls read back to another table");
  } catch (const TInterchangeError&) {
    Fail("the written .lrn and .cls do not read back");
  }
  return 0;
}

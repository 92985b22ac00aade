// Fuzz target for the ESOM codebook (.wts) reader. A map the reader accepts
// is written and must read back to the same grid and the same doubles, and
// be written again byte for byte.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "EsomWts.h"
#include "InterchangeFuzz.h"

// Maps are bounded as in the other network targets, so that no input of a
// few bytes can ask for a long allocation.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FileTools::LimitNetworkBytes(256ULL << 10);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> notes;
  std::unique_ptr<TKohonenNetwork> map;
  try {
    TBufferedReader in(std::string_view(reinterpret_cast<const char*>(data), size));
    map = ReadEsomWts(in, notes);
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return 0;
  }
  std::ostringstream out;
  WriteEsomWts(*map, out);
  try {
    TBufferedReader in(out.str());
    const std::unique_ptr<TKohonenNetwork> back = ReadEsomWts(in, notes);
    Require(MapBits(*back) == MapBits(*map), "the written .wts reads back to another map");
    std::ostringstream again;
    WriteEsomWts(*back, again);
    Require(again.str() == out.str(), "the written .wts does not settle");
  } catch (const TInterchangeError&) {
    Fail("the written .wts does not read back");
  }
  return 0;
}

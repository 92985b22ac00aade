// Fuzz target for the SOM_PAK codebook reader. The first byte chooses
// whether a hexagonal grid is taken as rectangular. A map the reader accepts
// is written and must read back to the same grid and the same doubles, and
// be written again byte for byte.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "InterchangeFuzz.h"
#include "SomPakCodebook.h"

// Maps are bounded as in the other network targets, so that no input of a
// few bytes can ask for a long allocation.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FileTools::LimitNetworkBytes(256ULL << 10);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool hexAsRect = (data[0] & 1) != 0;
  std::vector<std::string> notes;
  std::unique_ptr<TKohonenNetwork> map;
  try {
    TBufferedReader in(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    map = ReadSomPakCodebook(in, hexAsRect, notes);
  } catch (const TInterchangeError& e) {
    Require(!e.message.empty(), "an error without a message");
    return 0;
  }
  std::ostringstream out;
  WriteSomPakCodebook(*map, out);
  try {
    TBufferedReader in(out.str());
    const std::unique_ptr<TKohonenNetwork> back = ReadSomPakCodebook(in, false, notes);
    Require(MapBits(*back) == MapBits(*map), "the written codebook reads back to another map");
    std::ostringstream again;
    WriteSomPakCodebook(*back, again);
    Require(again.str() == out.str(), "the written codebook does not settle");
  } catch (const TInterchangeError&) {
    Fail("the written codebook does not read back");
  }
  return 0;
}

// Fuzz target for the network file reader.
//
// The input is read from memory by ParseNetwork. It must end in a network or
// in FileTools::Error (TException from a table is documented too); anything
// else (a crash, a sanitizer report, an assertion, a slow input, memory
// beyond the limit) is a finding.
//
// A network the reader accepts is written back with WriteNetwork and read
// again: the writer's text must read, and after one round it must settle
// into a fixed text (the first round may still round a weight to 15 digits).
// The writer may refuse a network with its documented error, which ends the
// check, and a written "inf" ends it too (see NonFinite.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "BasicNetwork.h"
#include "Exception.h"
#include "NonFinite.h"
#include "ParseTools.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "network_fuzz: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

using TNetwork = std::unique_ptr<TBasicNetwork>;

void CheckError(const FileTools::Error& e) {
  Require(!e.message.empty(), "FileTools::Error without a message");
}

// The network in `text`, or null after the documented failures.
TNetwork Parse(std::string_view text) {
  TBufferedReader in(text);
  try {
    TNetwork network(FileTools().ParseNetwork(in));
    Require(network != nullptr, "ParseNetwork returned nothing");
    return network;
  } catch (const FileTools::Error& e) {
    CheckError(e);
  } catch (const TException& e) {
    Require(e.message.has_value() && !e.message->empty(), "TException without a message");
  }
  return nullptr;
}

// The writer's text, or false when it refuses the network as documented.
bool Written(TBasicNetwork& network, std::string& text) {
  std::ostringstream out;
  try {
    FileTools().WriteNetwork(out, &network);
  } catch (const FileTools::Error& e) {
    CheckError(e);
    return false;
  }
  text = out.str();
  return true;
}

}  // namespace

// A network file may ask for up to 512 MiB, and the work on one input grows
// with the network it asks for: a 557 x 557 block, a few hundred bytes of
// input, takes over a second to write and read back under the sanitizers.
// The targets read networks of at most 256 KiB, so that every input stays
// well inside the one-second budget and a slow one is a real finding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FileTools::LimitNetworkBytes(256ULL << 10);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TNetwork network = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!network) return 0;

  std::string text;
  if (!Written(*network, text)) return 0;
  for (int round = 0; round < 2; ++round) {
    const TNetwork again = Parse(text);
    if (!again && HoldsNonFiniteNumber(text)) return 0;
    Require(again != nullptr, "a written network does not read back");
    std::string rewritten;
    Require(Written(*again, rewritten), "a network read from the writer cannot be written");
    if (round == 1) Require(rewritten == text, "the written network does not settle");
    text = rewritten;
  }
  return 0;
}

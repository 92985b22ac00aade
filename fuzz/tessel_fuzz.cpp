// Fuzz target for a whole run of "Tessel WeightFile LabelFile MapFile".
//
// The input is split at its first "@@LABELS@@": the bytes before it become
// the weight file, the bytes after it the label file (empty when the marker
// is missing). The run must end with status 0 or 1; anything else (a crash,
// a sanitizer report, an assertion, an uncaught exception, a slow input,
// memory beyond the limit) is a finding. After status 0 the map file must
// read back as a data set: a label weight too large to write fails the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "Driver.h"
#include "Filer.h"
#include "Scratch.h"

namespace {

constexpr std::string_view kMarker = "@@LABELS@@";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tessel_fuzz: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

const TScratch& Scratch() {
  static const TScratch scratch("run-fuzz");
  return scratch;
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
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t at = input.find(kMarker);
  const std::string weights = Scratch().File("map.wts");
  const std::string labels = Scratch().File("labels.dat");
  const std::string map = Scratch().File("out.map");
  Scratch().Write(weights, input.substr(0, at));
  Scratch().Write(labels, at == std::string_view::npos ? std::string_view()
                                                : input.substr(at + kMarker.size()));
  std::remove(map.c_str());

  const char* argv[] = {"Tessel", weights.c_str(), labels.c_str(), map.c_str()};
  std::ostringstream out, err;
  const int status = RunTessel(4, argv, out, err);
  Require(status == 0 || status == 1, "the run ended with a status other than 0 and 1");
  if (status == 0) {
    Require(out.str().empty() && err.str().empty(), "a successful run wrote something");
    Data* first = nullptr;
    Data* second = nullptr;
    int code = -1;
    try {
      code = FileTools().ReadDataSets(map.c_str(), &first, &second);
    } catch (const FileTools::Error&) {
      code = -1;
    }
    const std::unique_ptr<Data> owned1(first), owned2(second);
    Require(code == SUCCESS, "the map file of a successful run does not read back");
  } else {
    Require(!out.str().empty() || !err.str().empty(), "a failed run said nothing");
  }
  return 0;
}

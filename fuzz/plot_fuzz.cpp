// Fuzz target for TesselPlot's reading of a map file against a map, and for
// the pictures it draws from it.
//
// The input is written as a map file and run through the whole command
// against the fixed 2 x 3 map of the plot library's tests and against the
// same weights on a hexagonal torus, for an SVG and an HTML page: the run
// must end with status 0 or 1. After status 0 the SVG must
// be well-formed XML (labels carry any bytes the data set format takes into
// the picture) with one cell per unit. Anything else (a crash, a sanitizer
// report, an assertion, an uncaught exception, a slow input) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "PlotCommand.h"
#include "Scratch.h"
#include "TestXml.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "plot_fuzz: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

const TScratch& Scratch() {
  static const TScratch scratch("plot-fuzz");
  return scratch;
}

// The map of Working/Plot/testdata/map_2x3.wts.
const char* const kWeights =
    "[NeuralNetwork] [NetworkType = Kohonen]\n"
    "[NetworkInformation] [NumberOfLayers = 3] [~NetworkInformation]\n"
    "[Dimensions = 2] [Dimension = 0 Size = 2] [Dimension = 1 Size = 3] [~Dimensions]\n"
    "[Layer = 0] [LayerType = Simple] [NumberOfNeurons = 0] [~Layer]\n"
    "[Layer = 1] [LayerType = Input] [NumberOfNeurons = 2] [~Layer]\n"
    "[Layer = 2] [LayerType = Simple] [NumberOfNeurons = 6] [ALL ActivationFunction = linear] "
    "[~Layer]\n"
    "[ConnectionLayer] [LayerFrom = 1] [LayerTo = 2] [ConnectionType = FullyConnected]\n"
    "[Matrix Weights] 0 1 3 4 5 9  0 0 0 0 0 0 [~Matrix] [~ConnectionLayer] [~NeuralNetwork]\n";

// The same map on a hexagonal torus: hexagons, and the line naming the grid.
std::string HexagonalWeights() {
  std::string text = kWeights;
  const std::string dimensions = "[~Dimensions]";
  text.insert(text.find(dimensions), "[Topology=Hexagonal Wrap=Toroidal Neighbourhood=Gaussian ] ");
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string flat = Scratch().File("map.wts");
  const std::string hexagonal = Scratch().File("hexagonal.wts");
  const std::string map = Scratch().File("input.map");
  static const bool written =
      (Scratch().Write(flat, kWeights), Scratch().Write(hexagonal, HexagonalWeights()), true);
  Require(written, "no weight file");
  Scratch().Write(map, std::string_view(reinterpret_cast<const char*>(data), size));

  for (const std::string& weights : {flat, hexagonal})
    for (const char* name : {"out.svg", "out.html"}) {
      const std::string out = Scratch().File(name);
      std::remove(out.c_str());
      std::ostringstream said;
      const int status = RunTesselPlot({"--kind", "all", "--map", map, weights, out}, said, said);
      Require(status == 0 || status == 1, "status neither 0 nor 1");
      if (status == 1) {
        Require(!said.str().empty(), "status 1 without a message");
        Require(!std::ifstream(out).good(), "an output file after a failure");
        continue;
      }
      const std::string text = ReadAll(out);
      if (std::string_view(name) == "out.html") continue;
      try {
        int cells = 0;
        const char* const cell = weights == flat ? "rect" : "polygon";
        for (const TXmlElement& e : TXmlReader(text).Read())
          cells += e.attributes.count("data-unit") && e.name == cell ? 1 : 0;
        Require(cells == 6 * 4, "not one cell per unit in each of the four sections");
        Require((weights == hexagonal) ==
                    (text.find(">2 \xC3\x97 3 hexagonal toroidal</text>") != std::string::npos),
                "the hexagonal torus not named above the picture, or a flat map named");
      } catch (const std::runtime_error&) {
        Fail("the picture is not well-formed XML");
      }
    }
  return 0;
}

/*
 * Loads network files through FileTools and checks either the network that comes out or the error
 * that is thrown. Most inputs are strings put together by small builders that nest layer and
 * connection blocks in a network frame; a few tests read files from the test data directory.
 * Accepted networks are inspected directly or turned into short strings of arcs and function
 * names, while refused ones are listed in tables of text, message and line. The tests are
 * independent of one another, except that the last one changes a process-wide size bound and has
 * to put it back.
 */
#include "NetworkReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BasicNetwork.h"
#include "ConnectedNetwork.h"
#include "KQML.h"
#include "KohonenNetwork.h"
#include "TestFiles.h"
#include "ParseTools.h"
#include "TestFiles.h"

namespace {

using Network = std::unique_ptr<TBasicNetwork>;

// Hands the raw pointer from ParseNetwork to a unique_ptr, so each test frees its network when it
// leaves scope. An error thrown while parsing passes straight through to the caller, which the
// refusal helpers rely on.
Network Parse(const std::string& text) {
  TBufferedReader in(text);
  // The FileTools object is a temporary that ends with this statement, while the returned network
  // lives on in the caller.
  return Network(FileTools().ParseNetwork(in));
}

// Checks one refusal where the text is built by the test itself; tables of cases go through
// ExpectRefused instead. An exception of another type is not caught here, and GoogleTest then
// reports it as a failure of the whole test.
void ExpectRefusedText(const std::string& text, const std::string& message, int line) {
  try {
    Parse(text);
    // Reached when the text was accepted. The macro records the failure and carries on, so it does
    // not end up in the handler below.
    ADD_FAILURE() << "no error";
  } catch (const FileTools::Error& e) {
    EXPECT_EQ(message, e.message);
    EXPECT_EQ(line, e.line);
  }
}

// A file on one line: type, information settings, then `body`.
std::string Net(const char* type, const std::string& info, const std::string& body) {
  return std::string("[NeuralNetwork] [NetworkType = ") + type + "] [NetworkInformation] " +
         info + " [~NetworkInformation] " + body + " [~NeuralNetwork]";
}

// Takes free-form settings, so a test can leave some out, repeat them or put them in a wrong
// order. The number is not checked either: -1 and 3 are passed on purpose. The trailing space lets
// blocks be joined with a plain +.
std::string Layer(int k, const std::string& settings) {
  return "[Layer = " + std::to_string(k) + "] " + settings + " [~Layer] ";
}

// Builds the usual complete block on top of the free-form overload. Layer(1, "Input", 2) gives
// "[Layer = 1] [LayerType = Input] [NumberOfNeurons = 2] [ALL ActivationFunction = linear]
// [~Layer] ". Type and size come first because together they let the reader create the layer.
std::string Layer(int k, const char* type, int n, const char* function = "linear") {
  return Layer(k, std::string("[LayerType = ") + type + "] [NumberOfNeurons = " +
                      std::to_string(n) + "] [ALL ActivationFunction = " + function + "]");
}

// Places `sections`, the weight list and matrix parts, after the three settings that identify the
// block. An empty string gives a block without any weight data, which both connection types
// accept.
std::string Block(int from, int to, const char* type, const std::string& sections) {
  return "[ConnectionLayer] [LayerFrom = " + std::to_string(from) + "] [LayerTo = " +
         std::to_string(to) + "] [ConnectionType = " + type + "] " + sections +
         " [~ConnectionLayer] ";
}

// Three layers: 0 empty, 1 an input layer of 2 neurons, 2 a layer of 3.
const std::string kLayers = Layer(0, "Simple", 0) + Layer(1, "Input", 2) + Layer(2, "Simple", 3);
// Gives the layer count alone, so input and output layer fall back to their defaults 1 and 2.
// Those are the layers of 2 and 3 neurons in kLayers.
const std::string kInfo = "[NumberOfLayers = 3]";

// The body has to bring blocks for layers 0, 1 and 2 itself, since a layer without a block is
// refused.
std::string Basic(const std::string& body) { return Net("Basic", kInfo, body); }

// A Kohonen map file with the given grid block, map layer size and blocks.
std::string Map(const std::string& dimensions, int units, const std::string& blocks) {
  // The grid block goes before the layers because the reader refuses it after them. `units` is
  // passed separately from the grid, so a test can make the two disagree.
  return Net("Kohonen", kInfo,
             dimensions + " " + Layer(0, "Simple", 0, "error") + Layer(1, "Input", 2) +
                 Layer(2, "Simple", units) + blocks);
}
// Two dimensions of size 2 make 4 cells, so this grid fits a map layer of 4 units; 3 or 5 units
// are refused.
const std::string kGrid = "[Dimensions = 2] [Dimension = 0 Size = 2] [Dimension = 1 Size = 2] [~Dimensions]";
// A map needs exactly this pair and type, so tests of other map faults add it to keep its absence
// from being the error they see.
const std::string kMapBlock = Block(1, 2, "FullyConnected", "");

// Every arc of a block as "from>to:weight+state", state T, F, or "-" alone
// for an arc that does not exist.
std::string Arcs(TBasicNetwork& net, int from, int to) {
  // The index takes the destination layer first and the source second, the reverse of this
  // function's parameters. The block is used without a null test, so ask for a pair that the file
  // connects.
  TBasicConnections* block = net.priv_conns_index[to][from];
  std::string out;
  for (int f = 0; f < net.layers[from]->numNeurons; ++f) {
    for (int t = 0; t < net.layers[to]->numNeurons; ++t) {
      char text[64];
      // Existence has to be asked first, because the other branch dereferences the weight pointer.
      // The %g there prints at most six significant digits and drops trailing zeros, so 2.0
      // appears as "2" and 1e-3 as "0.001"; weights that differ beyond that look equal.
      if (!block->IsValid(f, t))
        std::snprintf(text, sizeof text, "%d>%d:- ", f, t);
      else
        std::snprintf(text, sizeof text, "%d>%d:%g%c ", f, t, *block->GetWeightPtr(f, t),
                      block->IsTrainable(f, t) ? 'T' : 'F');
      out += text;
    }
  }
  // Sources run in the outer loop and destinations in the inner one, the same order in which a
  // matrix section lists its tokens. Each arc ends in a space, so the expected strings need their
  // trailing space too.
  return out;
}

// A layer reports a null function when its neurons do not share one, hence "(mixed)". Other names
// come back in the registry's own spelling, so a file that says BIAS yields "bias".
std::string FunctionName(TBasicNetwork& net, ActFunction f) {
  return f == nullptr ? "(mixed)" : net.registry->GetName(f);
}

// ---------------------------------------------------------------------------
// Files that load

TEST(NetworkFileTest, WorkedKohonenExampleLoads) {
  FileTools tools;
  Network net(tools.LoadNetwork(TESSEL_TESTDATA "/kohonen_2x2.net"));
  // The cast yields null if the reader built another class, and the ASSERT below then stops the
  // test before `map` is used.
  auto* map = dynamic_cast<TKohonenNetwork*>(net.get());
  ASSERT_NE(nullptr, map);
  EXPECT_STREQ("Kohonen", map->GetNetworkType());
  EXPECT_EQ(3, map->numLayers);
  EXPECT_EQ(1, map->inLayer);
  EXPECT_EQ(2, map->outLayer);
  EXPECT_EQ(0, map->layers[0]->numNeurons);
  EXPECT_STREQ("Simple", map->layers[0]->GetLayerType());
  EXPECT_STREQ("Input", map->layers[1]->GetLayerType());
  EXPECT_EQ(2, map->layers[1]->numNeurons);
  EXPECT_EQ("linear", FunctionName(*map, map->layers[1]->GetActivationFunction()));
  EXPECT_STREQ("Simple", map->layers[2]->GetLayerType());
  EXPECT_EQ(4, map->layers[2]->numNeurons);
  EXPECT_EQ("linear", FunctionName(*map, map->layers[2]->GetActivationFunction()));
  // An ASSERT rather than an EXPECT, because the next two lines index the array by this count.
  ASSERT_EQ(2, map->numDimensions);
  EXPECT_EQ(2, map->dimensions[0]);
  EXPECT_EQ(2, map->dimensions[1]);
  EXPECT_STREQ("FullyConnected", map->priv_conns_index[2][1]->GetConnectionsNType());
  // Compares the stored number itself, which works because -1.5 is exact in binary. The string
  // check after it covers all eight arcs, but in rounded form.
  EXPECT_EQ(-1.5, *map->priv_conns_index[2][1]->GetWeightPtr(1, 2));
  EXPECT_EQ("0>0:0.25T 0>1:-0.5T 0>2:1T 0>3:0.125T 1>0:0.75T 1>1:0T 1>2:-1.5T 1>3:0.3T ",
            Arcs(*map, 1, 2));
  // The 2 inputs and 4 map units give 2 * 4 = 8 arcs. The count covers the whole network, so
  // weights in another block would raise it.
  EXPECT_EQ(8, map->GetNumWeights(FMaskExists));  // no other block has weights
}

// The grid block's topology entry sets the map's topology and, when it
// names one, its neighbourhood; without it a map is rectangular and flat.
TEST(NetworkFileTest, TopologyEntrySetsTheMapsTopology) {
  using W = TKohonenNetwork::TTrainedWith;
  // An empty TTopology stands for the rectangular, flat default. The fourth case spells that
  // default out and adds a neighbourhood, so there only trainedWith may differ from the first
  // case. The last one puts Neighbourhood before Wrap and drops the spaces round the equals signs,
  // showing that neither matters.
  const struct {
    const char* entry;
    TTopology topology;
    W trainedWith;
  } cases[] = {
      {"", {}, W::Unknown},
      {"[Topology = Hexagonal]", {TGridShape::Hexagonal, false}, W::Unknown},
      {"[topology = rectangular wrap = toroidal]", {TGridShape::Rectangular, true}, W::Unknown},
      {"[Topology = Rectangular Wrap = Flat Neighbourhood = Bubble]", {}, W::Bubble},
      {"[Topology=Hexagonal Neighbourhood=Gaussian Wrap=Toroidal ]", {TGridShape::Hexagonal, true},
       W::Gaussian},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // The entry may stand before, between or after the dimension entries.
    for (const std::string& grid :
         {"[Dimensions = 2] " + std::string(c.entry) + " [Dimension = 0 Size = 2] [Dimension = 1 Size = 2] [~Dimensions]",
          "[Dimensions = 2] [Dimension = 0 Size = 2] " + std::string(c.entry) + " [Dimension = 1 Size = 2] [~Dimensions]",
          "[Dimensions = 2] [Dimension = 0 Size = 2] [Dimension = 1 Size = 2] " + std::string(c.entry) + " [~Dimensions]"}) {
      // The grid is 2 by 2 in all three placements, so the map layer gets 4 units to match.
      Network net = Parse(Map(grid, 4, kMapBlock));
      auto* map = dynamic_cast<TKohonenNetwork*>(net.get());
      ASSERT_NE(nullptr, map);
      EXPECT_TRUE(c.topology == map->topology);
      EXPECT_EQ(c.trainedWith, map->trainedWith);
    }
  }
}

// The golden hexagonal torus reads back to what wrote it, weights included.
TEST(NetworkFileTest, HexagonalToroidalGoldenFileLoads) {
  Network net(FileTools().LoadNetwork(TESSEL_TESTDATA "/kohonen_hexa_torus.golden"));
  auto* map = dynamic_cast<TKohonenNetwork*>(net.get());
  ASSERT_NE(nullptr, map);
  // The outer parentheses are needed: without them the preprocessor would split the macro argument
  // at the comma inside the braces.
  EXPECT_TRUE((TTopology{TGridShape::Hexagonal, true}) == map->topology);
  EXPECT_EQ(TKohonenNetwork::TTrainedWith::Bubble, map->trainedWith);
  EXPECT_EQ("0>0:0.25T 0>1:-0.5T 0>2:1T 0>3:0.125T 1>0:0.75T 1>1:0T 1>2:-1.5T 1>3:0.3T ",
            Arcs(*map, 1, 2));
}

// A reader that knows no topology entry meets it as a dimension entry of
// another keyword, which the grid block has always refused: the golden
// file with its keyword renamed to one this reader does not know either
// gives that reader's message on the entry's line, so such a reader
// refuses a hexagonal or toroidal map instead of reading it rectangular.
TEST(NetworkFileTest, ReaderWithoutTopologiesRefusesTheEntry) {
  std::string text = ReadFileText(TESSEL_TESTDATA "/kohonen_hexa_torus.golden");
  const std::size_t at = text.find("[Topology=");
  // Has to stop the test if the entry is gone: npos + 1 wraps round to 0, and the replacement
  // below would then overwrite the start of the file instead.
  ASSERT_NE(std::string::npos, at);
  // Starts one past the bracket. Both words have 8 letters, so the rest of the file keeps its
  // position and the entry its line.
  text.replace(at + 1, 8, "Xopology");
  // 17 is the line on which the entry stands in the golden file, so adding or removing lines above
  // it there means changing this number.
  ExpectRefusedText(text, "invalid dimension tag", 17);
  // So is every entry the writer makes: each has more than one item.
  for (const char* entry : {"[Topology=Hexagonal Wrap=Flat ]", "[Topology=Rectangular Wrap=Toroidal ]"}) {
    // Index 1 again skips the bracket. The entry goes behind two valid dimension entries, so
    // nothing before it can cause the refusal.
    std::string renamed = std::string(entry).replace(1, 8, "Xopology");
    ExpectRefusedText(Map("[Dimensions = 2] [Dimension = 0 Size = 2] [Dimension = 1 Size = 2] " + renamed +
                          " [~Dimensions]", 4, kMapBlock),
                      "invalid dimension tag", 1);
  }
}

// Spells types and keywords in lower, upper and mixed case, then checks that the network reports
// its type in the standard spelling.
TEST(NetworkFileTest, TypesAndKeywordsIgnoreCaseAndLayersDefault) {
  const std::string body = kLayers + Block(1, 2, "fullyconnected", "");
  Network basic = Parse(Net("basic", kInfo, body));
  EXPECT_STREQ("Basic", basic->GetNetworkType());
  EXPECT_EQ(nullptr, dynamic_cast<TConnectedNetwork*>(basic.get()));
  EXPECT_EQ(1, basic->inLayer);   // no InputLayer
  EXPECT_EQ(2, basic->outLayer);  // no OutputLayer: the last layer

  // Input layer 2 and output layer 0 both differ from the defaults 1 and 2, so the values checked
  // below can only have come from the file.
  Network connected =
      Parse("[neuralnetwork] [networktype = CONNECTED] [NETWORKINFORMATION] "
            "[numberoflayers = 3] [inputlayer = 2] [OutputLayer = 0] [BiasLayer = 0] "
            "[~networkinformation] " +
            kLayers + " [~NEURALNETWORK]");
  EXPECT_STREQ("Connected", connected->GetNetworkType());
  EXPECT_EQ(2, connected->inLayer);
  EXPECT_EQ(0, connected->outLayer);

  Network map = Parse(Map(kGrid, 4, Block(1, 2, "FULLYCONNECTED", "")));
  EXPECT_STREQ("Kohonen", map->GetNetworkType());
}

TEST(NetworkFileTest, RepeatedInformationSettingOverridesAndNegativeOutputLayerDefaults) {
  // The later count replaces the earlier one; had 5 been kept, layers 3 and 4 would be missing
  // their blocks and the file would be refused. OutputLayer = -4 is taken as not given and becomes
  // 3 - 1 = 2, whereas a negative InputLayer is an error.
  Network net = Parse(Net("Basic", "[NumberOfLayers = 5] [NumberOfLayers = 3] [OutputLayer = -4]",
                          kLayers));
  EXPECT_EQ(3, net->numLayers);
  EXPECT_EQ(2, net->outLayer);
}

TEST(NetworkFileTest, GainLayerTakesAllSettings) {
  const std::string gain =
      Layer(1, "[LayerType = Gain] [NumberOfNeurons = 3] [ALL Gain = 2.0] "
               "[ALL ActivationFunction = sigmoid-gain]");
  Network net = Parse(Basic(Layer(0, "Simple", 0) + gain + Layer(2, "Simple", 3)));
  TBasicLayer* layer = net->layers[1];
  EXPECT_STREQ("Gain", layer->GetLayerType());
  for (int i = 0; i < 3; ++i) {
    double g = 0.0;
    // A Gain neuron writes its one parameter through the pointer. The variable starts at 0.0, so a
    // call that wrote nothing would fail the comparison with 2.0.
    layer->GetNeuron(i)->GetParameters(&g);
    EXPECT_EQ(2.0, g);
    EXPECT_EQ("sigmoid-gain", FunctionName(*net, layer->GetNeuron(i)->GetActivationFunction()));
  }
}

TEST(NetworkFileTest, ParametersMayUseEitherFormAndFunctionStandsAnywhere) {
  // The plain form of a setting means the same as the ALL form; the
  // function may come first, before the layer exists.
  const std::string gain = Layer(1, "[ActivationFunction = tanh-gain] [ALL LayerType = Gain] "
                                    "[NumberOfNeurons = 2] [gain = 0.5]");
  // The function's name can be given before the layer exists, but the gain cannot: it has to
  // follow both LayerType and NumberOfNeurons, as it does here, or the reader refuses it.
  Network net = Parse(Basic(Layer(0, "Simple", 0) + gain + Layer(2, "Simple", 3)));
  for (int i = 0; i < 2; ++i) {
    double g = 0.0;
    net->layers[1]->GetNeuron(i)->GetParameters(&g);
    EXPECT_EQ(0.5, g);
  }
  EXPECT_EQ("tanh-gain", FunctionName(*net, net->layers[1]->GetActivationFunction()));
}

// Parameter values carry over from one [Neuron] entry to the next, so the order of the entries in
// the file matters. A function given for the whole layer wins over one given for a single neuron.
TEST(NetworkFileTest, NeuronEntriesShareParameterValuesAndYieldToTheLayerFunction) {
  const std::string gain = Layer(
      1, "[LayerType = Gain] [NumberOfNeurons = 2] [ALL ActivationFunction = sigmoid] "
         "[Neurons] [Neuron = 0 Gain = 3 ActivationFunction = tanh] [Neuron = 1] [~Neurons]");
  Network net = Parse(Basic(Layer(0, "Simple", 0) + gain + Layer(2, "Simple", 3)));
  for (int i = 0; i < 2; ++i) {
    double g = 0.0;
    net->layers[1]->GetNeuron(i)->GetParameters(&g);
    EXPECT_EQ(3.0, g) << "neuron " << i;  // neuron 1 takes neuron 0's value
    // Neuron 0 asked for tanh but gets the layer's sigmoid. The overridden name still has to be a
    // known one; an unknown name in that place is refused, as NeuronsBlocks checks.
    EXPECT_EQ("sigmoid", FunctionName(*net, net->layers[1]->GetNeuron(i)->GetActivationFunction()));
  }
}

TEST(NetworkFileTest, NeuronsWithoutLayerFunctionKeepTheirOwn) {
  const std::string mixed =
      Layer(2, "[LayerType = Simple] [NumberOfNeurons = 3] [Neurons] "
               "[Neuron = 2 ActivationFunction = tanh] [Neuron = 0 ActivationFunction = BIAS] "
               "[Neuron = 1 ActivationFunction = linear] [~Neurons]");
  // The entries come in the order 2, 0, 1 and are stored by their number, not by position. With no
  // function for the layer, each neuron must name its own.
  Network net = Parse(Basic(Layer(0, "Simple", 0) + Layer(1, "Input", 2) + mixed));
  TBasicLayer* layer = net->layers[2];
  EXPECT_EQ("bias", FunctionName(*net, layer->GetNeuron(0)->GetActivationFunction()));
  EXPECT_EQ("linear", FunctionName(*net, layer->GetNeuron(1)->GetActivationFunction()));
  EXPECT_EQ("tanh", FunctionName(*net, layer->GetNeuron(2)->GetActivationFunction()));
  EXPECT_EQ("(mixed)", FunctionName(*net, layer->GetActivationFunction()));
}

TEST(NetworkFileTest, PruneableMatrixSetsWeightsAndStates) {
  // One source neuron (layer 0), three destination neurons (layer 2).
  const std::string layers =
      Layer(0, "Simple", 1, "bias") + Layer(1, "Input", 2) + Layer(2, "Simple", 3);
  // The header names two items, so the tokens are read in pairs, one pair for each destination:
  // "0.5 T" creates arc 0>0, "- -" leaves 0>1 absent, and "2 F" creates 0>2 and freezes it. One
  // source and three destinations need 1 * 3 * 2 = 6 tokens.
  Network net = Parse(Basic(layers + Block(0, 2, "Pruneable",
                                           "[Attributes Pruneable Freezable] "
                                           "[Matrix Weights TrainableInfo] 0.5 T - - 2 F [~Matrix]")));
  EXPECT_STREQ("Pruneable", net->priv_conns_index[2][0]->GetConnectionsNType());
  EXPECT_EQ("0>0:0.5T 0>1:- 0>2:2F ", Arcs(*net, 0, 2));
}

TEST(NetworkFileTest, PruneableArcsExistOnlyWhereTheFileGivesThem) {
  // A Pruneable block starts with no arcs at all. The single entry creates 0>1, and the other five
  // of the 2 * 3 possible arcs stay absent.
  Network listed = Parse(Basic(
      kLayers + Block(1, 2, "Pruneable", "[WeightList] [From=0 To=1 Weight=0.5 UnTrainable] [~WeightList]")));
  EXPECT_EQ("0>0:- 0>1:0.5F 0>2:- 1>0:- 1>1:- 1>2:- ", Arcs(*listed, 1, 2));

  // Defaults: weight 0.0, trainable; items in any order; sections add up.
  Network mixed = Parse(Basic(kLayers + Block(1, 2, "PRUNEABLE",
                                              "[WeightList] [Trainable To=2 From=1] [~WeightList] "
                                              "[Matrix TrainableInfo] T T T F - T [~Matrix]")));
  // The list entry creates 1>2 with weight 0. The matrix then gives one state for each of the six
  // arcs, and only its last token, T, meets an arc that exists; the F for 1>0 and the "-" for 1>1
  // change nothing.
  EXPECT_EQ("0>0:- 0>1:- 0>2:- 1>0:- 1>1:- 1>2:0T ", Arcs(*mixed, 1, 2));

  // "T" of an absent arc leaves it absent; a weight after "F" brings the arc
  // back trainable, as the items are applied in their order.
  Network ordered = Parse(Basic(kLayers + Block(1, 2, "Pruneable",
                                                "[Matrix TrainableInfo Weights] "
                                                "T 1  F 2  T -  - 4  x -  F -  [~Matrix]")));
  // State comes before weight in each pair here. For "F 2" the arc does not exist yet when F is
  // applied, and the weight then creates it trainable, giving 2T. For "- 4" and "x -" the state
  // token is likewise ignored. With the weight first, a "-" state after a number would be refused,
  // because the arc would exist by then.
  EXPECT_EQ("0>0:1T 0>1:2T 0>2:- 1>0:4T 1>1:- 1>2:- ", Arcs(*ordered, 1, 2));
}

TEST(NetworkFileTest, FullyConnectedWeightsDefaultToZero) {
  // A FullyConnected block has all its arcs from the start, each trainable with weight 0, so it
  // needs no weight section.
  Network none = Parse(Basic(kLayers + Block(1, 2, "FullyConnected", "")));
  EXPECT_EQ("0>0:0T 0>1:0T 0>2:0T 1>0:0T 1>1:0T 1>2:0T ", Arcs(*none, 1, 2));

  // List entries may come in any order and need not cover each arc. The matrix of six T tokens is
  // accepted because it asks for no change; an F or "-" in it would be refused.
  Network listed = Parse(Basic(kLayers + Block(1, 2, "FullyConnected",
                                               "[WeightList] [From=1 To=0 Weight=-2.5 Trainable] "
                                               "[From=0 To=2 Weight=1e-3] [~WeightList] "
                                               "[Matrix TrainableInfo] T T T T T T [~Matrix]")));
  EXPECT_EQ("0>0:0T 0>1:0T 0>2:0.001T 1>0:-2.5T 1>1:0T 1>2:0T ", Arcs(*listed, 1, 2));
}

TEST(NetworkFileTest, CommentsAndVersionMarksMayStandAnywhereOutsideBrackets) {
  const std::string text =
      "/* lead */ [FormatVersion = 1.0]\n"
      "[NeuralNetwork] [FormatVersion = 0.5] [NetworkType = Basic]\n"
      "[NetworkInformation] [NumberOfLayers = 3] /* x */ [FormatVersion = 1] [~NetworkInformation]\n" +
      kLayers + "[~NeuralNetwork]\n/* tail /* nested */ */ [FormatVersion = 1.0]\n";
  // The three marks with different version values are all accepted, and so are a nested comment
  // and a mark after the closing tag, where a layer block would be refused.
  Network net = Parse(text);
  EXPECT_EQ(3, net->numLayers);
}

TEST(NetworkFileTest, UnknownPlainItemInWeightListIsNamedOnStandardOutput) {
  // Starts redirecting standard output, which has to happen before the parse. The error is caught
  // within the test, so the matching GetCapturedStdout below is reached and ends the redirection.
  testing::internal::CaptureStdout();
  try {
    Parse(Basic(kLayers + Block(1, 2, "Pruneable", "[WeightList] [From=0 To=1 Frozen] [~WeightList]")));
    ADD_FAILURE() << "no error";
  } catch (const FileTools::Error& e) {
    EXPECT_EQ("Unknown keyword in weights list", e.message);
  }
  EXPECT_EQ("Frozen\n", testing::internal::GetCapturedStdout());
}

TEST(NetworkFileTest, ErrorStructureIsTakenOver) {
  // Under the sanitizers a structure that were not released would show as a leak.
  FileTools tools;
  TBufferedReader in(Basic(kLayers));
  // The structure is handed over on a call that succeeds; the second call below covers the path
  // that throws. Layers without any connection block already make a complete Basic network.
  Network net(tools.ParseNetwork(in, MakeError("unused")));
  EXPECT_NE(nullptr, net);
  EXPECT_THROW(tools.LoadNetwork("no-such-network-file.net", MakeError("unused")), FileTools::Error);
}

TEST(NetworkFileTest, FileThatCannotBeOpened) {
  FileTools tools;
  // The second name is the test data directory itself, which has to give the same message as a
  // name that does not exist.
  for (const char* name : {"no-such-network-file.net", TESSEL_TESTDATA}) {
    SCOPED_TRACE(name);
    try {
      Network net(tools.LoadNetwork(name));
      ADD_FAILURE() << "no error";
    } catch (const FileTools::Error& e) {
      EXPECT_EQ("Error on File Open", e.message);
      EXPECT_EQ(0, e.code);
    }
  }
}

// ---------------------------------------------------------------------------
// Files that are refused: every fault is a FileTools::Error with its message
// and the line the reader stood on, and frees what was built so far.

struct BadFile {
  // Labels the case in the failure trace and is not compared with anything.
  const char* what;
  std::string text;
  // Compared in full, so a reworded message has to be changed here as well.
  std::string message;
  // Where the reader stood when it gave up, counted from 1. That can be later than the cause: a
  // neuron left out is noticed at the closing tag of its block.
  int line;
};

// Runs the whole table even when a case fails, since the checks used here do not end the function.
// It also requires error code 0, which ExpectRefusedText does not look at.
void ExpectRefused(const std::vector<BadFile>& cases) {
  for (const BadFile& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.text);
    try {
      Parse(c.text);
      ADD_FAILURE() << "no error";
    } catch (const FileTools::Error& e) {
      EXPECT_EQ(c.message, e.message);
      EXPECT_EQ(c.line, e.line);
      EXPECT_EQ(0, e.code);
    }
  }
}

TEST(NetworkFileErrorTest, Topology) {
  const auto grid = [](const std::string& sizes, const std::string& entry) {
    return Map("[Dimensions = 2] " + sizes + "\n" + entry + "\n[~Dimensions]", 6, kMapBlock);
  };
  const std::string two = "[Dimension = 0 Size = 2] [Dimension = 1 Size = 3]";
  // Dimension 0 counts the rows, so this grid has 3 of them. That is the odd number which the
  // message for a hexagonal torus quotes.
  const std::string odd = "[Dimension = 0 Size = 3] [Dimension = 1 Size = 2]";
  ExpectRefused({
      {"unknown shape", grid(two, "[Topology = Square]"), "Unknown topology Square: Rectangular or Hexagonal", 2},
      {"unknown wrap", grid(two, "[Topology = Hexagonal Wrap = Round]"), "Unknown wrap Round: Flat or Toroidal", 2},
      {"unknown neighbourhood", grid(two, "[Topology = Hexagonal Neighbourhood = Mexican]"),
       "Unknown neighbourhood Mexican: Gaussian or Bubble", 2},
      {"unknown item", grid(two, "[Topology = Hexagonal Toroidal]"),
       "Unknown keyword in topology: Wrap and Neighbourhood, once each", 2},
      {"item twice", grid(two, "[Topology = Hexagonal Wrap = Flat Wrap = Toroidal]"),
       "Unknown keyword in topology: Wrap and Neighbourhood, once each", 2},
      {"entry twice", grid(two, "[Topology = Hexagonal]\n[Topology = Hexagonal]"), "Topology given twice", 3},
      {"hexagonal torus of odd rows", grid(odd, "[Topology = Hexagonal Wrap = Toroidal]"),
       "The grid cannot hold a hexagonal toroidal map: a hexagonal torus needs an even number of rows, "
       "so that the rows meet across the wrap as they do inside, not 3",
       2},
      {"hexagonal of one dimension",
       Map("[Dimensions = 1] [Dimension = 0 Size = 6]\n\n[Topology = Hexagonal] [~Dimensions]", 6, kMapBlock),
       "The grid cannot hold a hexagonal map: a hexagonal grid has two dimensions, not 1", 3},
  });
  // An odd number of rows suits a flat hexagonal map and a rectangular torus.
  for (const char* entry : {"[Topology = Hexagonal]", "[Topology = Rectangular Wrap = Toroidal]"}) {
    SCOPED_TRACE(entry);
    // The same 3 by 2 grid as in the refused torus, which shows that the even-row rule needs
    // hexagonal shape and toroidal wrap together.
    EXPECT_NO_THROW(Parse(grid(odd, entry)));
  }
}

TEST(NetworkFileErrorTest, FrameAndInformationBlock) {
  // The two messages about the type end in the tag that was found, joined on without a space.
  // "[Foo = x]" complains about the integer, so the value is read before the keyword is judged.
  // For the missing end, 17 characters are cut off: the 16 of "[~NeuralNetwork]" and the space
  // before it.
  ExpectRefused({
      {"no network block", "[Network]", "[NEURALNETWORK] expected", 1},
      {"no type", "[NeuralNetwork]\n[NetworkInformation]",
       "[NETWORKTYPE = <string>] expectedNetworkInformation", 2},
      {"type of no tag", "[NeuralNetwork] [NetworkType]", "[NETWORKTYPE = <string>] expectedNetworkType", 1},
      {"no information", "[NeuralNetwork] [NetworkType = Basic]\n\n[Layer = 0]",
       "[NETWORKINFORMATION] expected", 3},
      {"two settings in one bracket",
       "[NeuralNetwork] [NetworkType = Basic] [NetworkInformation]\n[NumberOfLayers = 3 InputLayer = 1]",
       "Too complicated statement", 2},
      {"unknown setting", Net("Basic", "[NumberOfLayers = 3] [Foo = 3]", kLayers), "Unknown keyword", 1},
      {"value before keyword", Net("Basic", "[Foo = x]", kLayers), "integer-expected", 1},
      {"layers not an integer", Net("Basic", "[NumberOfLayers = x]", kLayers), "integer-expected", 1},
      {"no layer count", Net("Basic", "[InputLayer = 1]", kLayers), "Must specify number of layers", 1},
      {"unknown type", Net("Perceptron", kInfo, kLayers), "Unknown network type", 1},
      {"too few layers", Net("Basic", "[NumberOfLayers = 1]", ""), "NumberOfLayers must be 2 to 256", 1},
      {"too many layers", Net("Connected", "[NumberOfLayers = 257]", ""),
       "NumberOfLayers must be 2 to 256", 1},
      {"input layer too high", Net("Basic", "[NumberOfLayers = 3] [InputLayer = 3]", kLayers),
       "InputLayer 3 out of range: the network has 3 layers", 1},
      {"input layer negative", Net("Basic", "[NumberOfLayers = 3] [InputLayer = -1]", kLayers),
       "InputLayer -1 out of range: the network has 3 layers", 1},
      {"output layer too high", Net("Basic", "[NumberOfLayers = 3] [OutputLayer = 7]", kLayers),
       "OutputLayer 7 out of range: the network has 3 layers", 1},
      {"missing end", Basic(kLayers).substr(0, Basic(kLayers).size() - 17), "Unexpected end of file", 1},
      {"text after the end", Basic(kLayers) + "\n[Layer = 0]", "End Tag expected", 2},
      {"end tag of another block", Basic(kLayers) + " [~Layer]", "Unexpected End Tag", 1},
      {"layer after connections", Basic(kLayers + Block(1, 2, "Pruneable", "") + Layer(0, "Simple", 0)),
       "End Tag expected", 1},
  });
}

TEST(NetworkFileErrorTest, KohonenGrid) {
  // 4294967300 is 2^32 + 4; cut down to 32 bits it would become 4 and match the 4 units, so the
  // size has to be checked before it is narrowed. Three sizes of 2147483647 multiply to far more
  // than 64 bits can hold, and must still count as a mismatch and not wrap round.
  ExpectRefused({
      {"no dimensions", Map("", 4, kMapBlock), "Missing dimensions in Kohonen", 1},
      {"layer count", Net("Kohonen", "[NumberOfLayers = 4]", kGrid),
       "A Kohonen network needs NumberOfLayers = 3", 1},
      {"input layer moved", Net("Kohonen", "[NumberOfLayers = 3] [InputLayer = 2]", kGrid),
       "A Kohonen network has InputLayer = 1 and OutputLayer = 2", 1},
      {"output layer moved", Net("Kohonen", "[NumberOfLayers = 3] [OutputLayer = 1]", kGrid),
       "A Kohonen network has InputLayer = 1 and OutputLayer = 2", 1},
      {"no dimension", Map("[Dimensions = 0] [~Dimensions]", 4, kMapBlock), "Dimensions must be 1 to 64", 1},
      {"too many dimensions", Map("[Dimensions = 65] [~Dimensions]", 4, kMapBlock),
       "Dimensions must be 1 to 64", 1},
      {"negative dimensions", Map("[Dimensions = -2] [~Dimensions]", 4, kMapBlock),
       "Dimensions must be 1 to 64", 1},
      {"entry keyword", Map("[Dimensions = 1] [Dim = 0 Size = 4] [~Dimensions]", 4, kMapBlock),
       "invalid dimension tag", 1},
      {"no size item", Map("[Dimensions = 1] [Dimension = 0 Width = 4] [~Dimensions]", 4, kMapBlock),
       "'Size' tag required for dimension data", 1},
      {"size without value", Map("[Dimensions = 1] [Dimension = 0 Size] [~Dimensions]", 4, kMapBlock),
       "'Size' tag required for dimension data", 1},
      {"third item", Map("[Dimensions = 1] [Dimension = 0 Size = 4 Unit = 1] [~Dimensions]", 4, kMapBlock),
       "'Size' tag required for dimension data", 1},
      {"entry without items", Map("[Dimensions = 1] [Dimension = 0] [~Dimensions]", 4, kMapBlock),
       "End Tag expected", 1},
      {"index too high", Map("[Dimensions = 2]\n[Dimension = 2 Size = 2] [~Dimensions]", 4, kMapBlock),
       "Dimension 2 out of range: the grid has 2 dimensions", 2},
      {"index negative", Map("[Dimensions = 2] [Dimension = -1 Size = 2] [~Dimensions]", 4, kMapBlock),
       "Dimension -1 out of range: the grid has 2 dimensions", 1},
      {"size zero", Map("[Dimensions = 1] [Dimension = 0 Size = 0] [~Dimensions]", 4, kMapBlock),
       "Size 0 out of range", 1},
      {"size beyond int", Map("[Dimensions = 1] [Dimension = 0 Size = 4294967300] [~Dimensions]", 4, kMapBlock),
       "Size 4294967300 out of range", 1},
      {"dimension without size", Map("[Dimensions = 2] [Dimension = 0 Size = 4] [~Dimensions]", 4, kMapBlock),
       "Dimension 1 has no Size", 1},
      {"grid too small", Map(kGrid, 5, kMapBlock), "The grid does not match the 5 neurons of layer 2", 1},
      {"grid too large", Map(kGrid, 3, kMapBlock), "The grid does not match the 3 neurons of layer 2", 1},
      {"grid product overflows",
       Map("[Dimensions = 3] [Dimension = 0 Size = 2147483647] [Dimension = 1 Size = 2147483647] "
           "[Dimension = 2 Size = 2147483647] [~Dimensions]",
           4, kMapBlock),
       "The grid does not match the 4 neurons of layer 2", 1},
      {"no map block", Map(kGrid, 4, ""), "A Kohonen map needs a FullyConnected block from layer 1 to layer 2", 1},
      {"pruneable map block", Map(kGrid, 4, Block(1, 2, "Pruneable", "")),
       "A Kohonen map needs a FullyConnected block from layer 1 to layer 2", 1},
  });
}

// Where the format's own reading order reaches a fault of its own first, its
// message wins over the reader's further checks of what the file left out.
TEST(NetworkFileErrorTest, TheFormatsOwnMessagesComeFirst) {
  // Nearly every text here could be refused for more than one reason, and the expected message
  // shows which check runs first. The network type is judged before the layer count, the missing
  // grid before the Kohonen layer count, and a malformed grid entry before the number of
  // dimensions, even when that is 4000000000.
  ExpectRefused({
      {"grid in a connected network", Net("Connected", kInfo, kGrid + " " + kLayers),
       "End Tag expected", 1},
      {"grid in a basic network", Net("Basic", kInfo, kGrid + " " + kLayers), "End Tag expected", 1},
      {"grid after the layers", Net("Connected", kInfo, kLayers + kGrid), "End Tag expected", 1},
      {"unknown type, too many layers", Net("Recurrent", "[NumberOfLayers = 1000]", kLayers),
       "Unknown network type", 1},
      {"map without grid, too many layers", Net("Kohonen", "[NumberOfLayers = 4]", kLayers),
       "Missing dimensions in Kohonen", 1},
      {"map grid entry, too many dimensions",
       Map("[Dimensions = 100] [Dim = 0 Size = 4] [~Dimensions]", 4, kMapBlock),
       "invalid dimension tag", 1},
      {"map grid entry, huge count",
       Map("[Dimensions = 4000000000] [Dimension = 0 Size = 4 Unit = 1] [~Dimensions]", 4,
           kMapBlock),
       "'Size' tag required for dimension data", 1},
  });
}

TEST(NetworkFileErrorTest, LayerBlocks) {
  const std::string l0 = Layer(0, "Simple", 0);
  const std::string l2 = Layer(2, "Simple", 3);
  // Several texts hold only layer 0, which is enough because the fault is met before the missing
  // layers are. 3000000000 neurons do not fit an int and fail the range check, while 2000000000 do
  // fit and are stopped by the size bound. The header counts of 3 inputs and 2 outputs disagree
  // with the 2 and 3 neurons in kLayers. A layer without neurons has none that could take a Gain,
  // so it is reported as unknown.
  ExpectRefused({
      {"layer too high", Basic(kLayers + Layer(3, "Simple", 1)), "Layer 3 out of range: the network has 3 layers", 1},
      {"layer negative", Basic(Layer(-1, "Simple", 1)), "Layer -1 out of range: the network has 3 layers", 1},
      {"layer twice", Basic(kLayers + Layer(1, "Input", 2)), "Layer 1 defined twice", 1},
      {"layer missing", Basic(l0 + l2), "Layer 1 has no layer block", 1},
      {"no type", Basic(l0 + Layer(1, "[NumberOfNeurons = 2]") + l2), "Layer 1 needs LayerType and NumberOfNeurons", 1},
      {"no size", Basic(l0 + Layer(1, "[LayerType = Input]") + l2), "Layer 1 needs LayerType and NumberOfNeurons", 1},
      {"neurons before the layer", Basic(l0 + Layer(1, "[LayerType = Input] [Neurons] [Neuron = 0] [~Neurons]") + l2),
       "Layer 1 needs LayerType and NumberOfNeurons", 1},
      {"unknown type", Basic(Layer(0, "[LayerType = Hidden] [NumberOfNeurons = 0]")), "Unknown layer type", 1},
      {"negative size", Basic(Layer(0, "[NumberOfNeurons = -2]")), "NumberOfNeurons -2 out of range", 1},
      {"size beyond int", Basic(Layer(0, "[NumberOfNeurons = 3000000000]")), "NumberOfNeurons 3000000000 out of range", 1},
      {"absurd layer", Basic(Layer(0, "Simple", 2000000000)), "Network too large: over 512 MiB", 1},
      {"size changed", Basic(Layer(0, "[LayerType = Simple] [NumberOfNeurons = 2] [NumberOfNeurons = 5]")),
       "NumberOfNeurons cannot change once the layer exists", 1},
      {"type changed", Basic(Layer(0, "[LayerType = Simple] [NumberOfNeurons = 2] [LayerType = Gain]")),
       "LayerType cannot change once the layer exists", 1},
      {"two settings in one bracket", Basic(Layer(0, "[LayerType = Simple NumberOfNeurons = 2]")),
       "Too complicated statement", 1},
      {"two settings after ALL", Basic(Layer(0, "[ALL LayerType = Simple NumberOfNeurons = 2]")),
       "Too complicated statement", 1},
      {"ALL alone", Basic(Layer(0, "[ALL]")), "[ALL] is incomplete statment", 1},
      {"ALL without value", Basic(Layer(0, "[ALL Gain]")), "Required syntax is [ALL <keyword>=<val>]", 1},
      {"input count", Net("Basic", "[NumberOfLayers = 3] [NumberOfInputs = 3]", kLayers), "wrong number inputs in header", 1},
      {"output count", Net("Basic", "[NumberOfLayers = 3] [NumberOfOutputs = 2]", kLayers), "wrong number outputs in header", 1},
      {"parameter before the layer", Basic(Layer(0, "[LayerType = Gain] [Gain = 2] [NumberOfNeurons = 2]")),
       "Parameter Gain before LayerType and NumberOfNeurons", 1},
      {"parameter a simple layer lacks", Basic(Layer(0, "[LayerType = Simple] [NumberOfNeurons = 2] [ALL Gain = 2]")),
       "Unknown neuron parameter Gain", 1},
      {"parameter of an empty layer", Basic(Layer(0, "[LayerType = Gain] [NumberOfNeurons = 0] [Gain = 2]")),
       "Unknown neuron parameter Gain", 1},
      {"unknown parameter", Basic(Layer(0, "[LayerType = Gain] [NumberOfNeurons = 2] [Slope = 2]")),
       "Unknown neuron parameter Slope", 1},
      {"parameter not a number", Basic(Layer(0, "[LayerType = Gain] [NumberOfNeurons = 2] [Gain = high]")),
       "number-expected", 1},
      {"gain never given", Basic(Layer(0, "[LayerType = Gain] [NumberOfNeurons = 2] [ALL ActivationFunction = linear]")),
       "Incomplete Layer information", 1},
      {"unknown layer function", Basic(Layer(0, "Simple", 2, "relu")), "Unknown activation function relu", 1},
  });
}

TEST(NetworkFileErrorTest, NeuronsBlocks) {
  auto layer0 = [](const std::string& settings, const std::string& neurons) {
    return Net("Basic", kInfo,
               Layer(0, settings + "\n[Neurons]\n" + neurons + "\n[~Neurons]") + Layer(1, "Input", 2) +
                   Layer(2, "Simple", 3));
  };
  // Complete except for the gain, so a case built on it fails because of its neuron entries.
  // plain2 below leaves out the function too, which makes each entry responsible for naming one.
  const std::string gain2 = "[LayerType = Gain] [NumberOfNeurons = 2] [ALL ActivationFunction = linear]";
  const std::string plain2 = "[LayerType = Simple] [NumberOfNeurons = 2]";
  // Naming a neuron again is an error even if the second entry is empty. With plain2, neuron 0's
  // tanh does not pass to neuron 1, unlike a parameter value, so the missing function is reported.
  ExpectRefused({
      {"neuron too high", layer0(gain2, "[Neuron = 0 Gain = 1]\n[Neuron = 2 Gain = 1]"),
       "Neuron 2 out of range: the layer has 2 neurons", 4},
      {"neuron negative", layer0(gain2, "[Neuron = -1 Gain = 1]"), "Neuron -1 out of range: the layer has 2 neurons", 3},
      {"repeated", layer0(gain2, "[Neuron = 0 Gain = 1] [Neuron = 1] [Neuron = 0]"), "repeated neuron", 3},
      {"item without value", layer0(gain2, "[Neuron = 0 Gain]"), "Equals clause expected in neuron parameter", 3},
      {"unknown item", layer0(gain2, "[Neuron = 0 Slope = 1]"), "Unknown neuron parameter Slope", 3},
      {"no function", layer0(plain2, "[Neuron = 0 ActivationFunction = tanh] [Neuron = 1]"),
       "No activation function defined", 3},
      {"unknown function", layer0(plain2, "[Neuron = 0 ActivationFunction = tanh]\n[Neuron = 1 ActivationFunction = swish]"),
       "Unknown activation function swish", 4},
      {"unknown function with layer function", layer0(gain2, "[Neuron = 0 ActivationFunction = swish]"),
       "Unknown activation function swish", 3},
      {"neuron left out", layer0(gain2, "[Neuron = 1 Gain = 2]"), "Neuron not defined", 4},
  });
}

TEST(NetworkFileErrorTest, ConnectionBlocks) {
  const std::string pruneable = "[ConnectionType = Pruneable]";
  // The settings are written out rather than built with Block, because these cases need to leave
  // some of them out or change them.
  auto block = [](const std::string& settings) {
    return Basic(kLayers + "[ConnectionLayer] " + settings + " [~ConnectionLayer]");
  };
  // An unknown connection type gives the same message as a missing one. A layer pair can be
  // defined once, whatever the type of the second block. Two layers of 100000 neurons pass on
  // their own, but their block would have 10^10 arcs, far over 512 MiB even at one byte each.
  ExpectRefused({
      {"unknown setting", block("[LayerFrom = 1] [Weights = 3]"), "Unknown keyword in connections", 1},
      {"two settings in one bracket", block("[LayerFrom = 1 LayerTo = 2]"), "Too complicated statement", 1},
      {"no source", block("[LayerTo = 2] " + pruneable), "Insufficient information to construct layer", 1},
      {"no destination", block("[LayerFrom = 1] " + pruneable), "Insufficient information to construct layer", 1},
      {"no type", block("[LayerFrom = 1] [LayerTo = 2]"), "Insufficient information to construct layer", 1},
      {"unknown type", block("[LayerFrom = 1] [LayerTo = 2] [ConnectionType = Dense]"),
       "Insufficient information to construct layer", 1},
      {"source too high", block("[LayerFrom = 3] [LayerTo = 2] " + pruneable),
       "LayerFrom 3 out of range: the network has 3 layers", 1},
      {"destination negative", block("[LayerFrom = 1] [LayerTo = -1] " + pruneable),
       "LayerTo -1 out of range: the network has 3 layers", 1},
      {"pair twice", Basic(kLayers + Block(1, 2, "Pruneable", "") + "\n" + Block(1, 2, "FullyConnected", "")),
       "Connections already defined", 2},
      {"absurd block",
       Basic(Layer(0, "Simple", 0) + Layer(1, "Input", 100000) + Layer(2, "Simple", 100000) +
             Block(1, 2, "FullyConnected", "")),
       "Network too large: over 512 MiB", 1},
  });
}

TEST(NetworkFileErrorTest, WeightSections) {
  // Both lambdas connect 2 neurons to 3, so a matrix needs 6 tokens for each item named in its
  // header.
  auto pruneable = [](const std::string& sections) { return Basic(kLayers + Block(1, 2, "Pruneable", sections)); };
  auto fully = [](const std::string& sections) { return Basic(kLayers + Block(1, 2, "FullyConnected", sections)); };
  ExpectRefused({
      {"item with value", pruneable("[Matrix Weights=1]"), "Keyword expected in matrix parameter", 1},
      {"unknown item", pruneable("[Matrix Weights Values]"), "Unknown matrix attribute", 1},
      {"ten items", pruneable("[Matrix Weights Weights Weights Weights Weights Weights Weights Weights Weights Weights]"),
       "Too many matrix items: at most 9", 1},
      {"too few tokens", pruneable("[Matrix Weights]\n1 2 3\n4 5\n[~Matrix]"), "Token Expected", 4},
      {"tag among tokens", pruneable("[Matrix Weights] 1 2 [Weight = 3] 4 5 6 [~Matrix]"), "Token Expected", 1},
      {"too many tokens", pruneable("[Matrix Weights] 1 2 3 4 5 6 7 [~Matrix]"), "End Tag expected", 1},
      {"weight not a number", pruneable("[Matrix Weights] 1 2 x 4 5 6 [~Matrix]"), "number-expected", 1},
      {"state of an existing arc", pruneable("[Matrix Weights TrainableInfo] 1 T 2 - 3 T 4 T 5 T 6 T [~Matrix]"),
       "TrainableInfo - for an existing arc: T or F expected", 1},
      {"matrix not closed", pruneable("[Matrix Weights] 1 2 3 4 5 6"), "Unexpected End Tag", 1},
      {"unknown list item", pruneable("[WeightList] [From=0 To=1 Wait=2] [~WeightList]"),
       "Unknown keyword in weights list", 1},
      {"entry without source", pruneable("[WeightList]\n[To=1 Weight=2]\n[~WeightList]"),
       "Insufficient information in weights list", 2},
      {"entry without destination", pruneable("[WeightList] [From=1] [~WeightList]"),
       "Insufficient information in weights list", 1},
      {"source too high", pruneable("[WeightList] [From=2 To=1] [~WeightList]"),
       "From 2 out of range: layer 1 has 2 neurons", 1},
      {"destination negative", pruneable("[WeightList] [From=0 To=-1] [~WeightList]"),
       "To -1 out of range: layer 2 has 3 neurons", 1},
      {"token in a list", pruneable("[WeightList] 1 [~WeightList]"), "End Tag expected", 1},
      {"missing arc in a full block", fully("[Matrix Weights] 1 - 3 4 5 6 [~Matrix]"),
       "A FullyConnected block has every arc: \"-\" cannot remove one", 1},
      {"frozen arc in a full block", fully("[Matrix TrainableInfo] T T F T T T [~Matrix]"),
       "A FullyConnected block cannot freeze an arc", 1},
      {"other state in a full block", fully("[Matrix TrainableInfo] T T - T T T [~Matrix]"),
       "TrainableInfo - for an existing arc: T or F expected", 1},
      {"untrainable entry in a full block", fully("[WeightList] [From=0 To=0 UnTrainable] [~WeightList]"),
       "A FullyConnected block cannot freeze an arc", 1},
  });
}

}  // namespace

namespace {

// The size bound can be lowered for the whole process (fuzzing does), never
// raised past the built-in one.
TEST(NetworkFileLimitTest, LoweredByteLimitRefusesSmallerNetworks) {
  // The 600 * 600 = 360000 arcs take 1440000 bytes even at four bytes each, which is over 1 MiB
  // (1048576) yet far under the built-in 512 MiB.
  const std::string big = Basic(Layer(0, "Simple", 0) + Layer(1, "Input", 600) +
                                Layer(2, "Simple", 600) + Block(1, 2, "FullyConnected", ""));
  // Loads the text under the normal bound first, so the refusals below can only be due to the
  // lowered one.
  EXPECT_NO_THROW(Parse(big));
  // The message picks its unit to suit the bound: 1 << 20 bytes reads as 1 MiB and 256 << 10 as
  // 256 KiB.
  const struct {
    unsigned long long limit;
    const char* message;
  } cases[] = {{1ULL << 20, "Network too large: over 1 MiB"},
               {256ULL << 10, "Network too large: over 256 KiB"}};
  for (const auto& c : cases) {
    // Takes effect for the whole process and stays until the next call, so the second round
    // replaces the bound of the first.
    FileTools::LimitNetworkBytes(c.limit);
    try {
      Parse(big);
      ADD_FAILURE() << "no error under " << c.message;
    } catch (const FileTools::Error& e) {
      EXPECT_EQ(c.message, e.message);
    }
  }
  // Puts the built-in bound back for tests that run later in the same process. The argument is the
  // largest 64-bit value, so the check after it also shows that a larger request ends at
  // kMaxNetworkBytes.
  FileTools::LimitNetworkBytes(~0ULL);
  EXPECT_EQ(FileTools::kMaxNetworkBytes, FileTools::NetworkByteLimit());
}

}  // namespace

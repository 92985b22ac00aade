// The network file writer: exact layouts against golden files, the choice
// between matrix and weight list, bias layers, and files that cannot be
// written.

#include "NetworkWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ConnectedNetwork.h"
#include "KQML.h"
#include "KohonenNetwork.h"
#include "TestFiles.h"

namespace {

std::string Written(TBasicNetwork& net) {
  std::ostringstream out;
  FileTools().WriteNetwork(out, &net);
  return out.str();
}

void SetWeight(TBasicNetwork& net, int fromLayer, int toLayer, int from, int to, double w) {
  *net.priv_conns_index[toLayer][fromLayer]->GetWeightPtr(from, to) = w;
}

// The map of the documented example: 2 inputs on a 2 x 2 grid.
std::unique_ptr<TKohonenNetwork> ExampleMap() {
  const int dims[] = {2, 2};
  auto map = std::make_unique<TKohonenNetwork>(2, 2, dims);
  const double w[2][4] = {{0.25, -0.5, 1.0, 0.125}, {0.75, 0.0, -1.5, 0.3}};
  for (int f = 0; f < 2; ++f)
    for (int t = 0; t < 4; ++t) SetWeight(*map, 1, 2, f, t, w[f][t]);
  return map;
}

// Four layers: a bias neuron, two inputs, three gain neurons that share their
// function but not their gains, two neurons with functions of their own; fully
// connected blocks 0->2, 1->2, 1->3, 2->3 with weights that show the number
// format.
std::unique_ptr<TConnectedNetwork> ConnectedExample() {
  auto net = std::make_unique<TConnectedNetwork>(4);
  net->layers[0] = new TSimpleLayer(net.get(), 0, 1);
  net->layers[1] = new TSimpleInputLayer(net.get(), 1, 2);
  auto* gain = new TGainLayer(net.get(), 2, 3, 1.0);
  net->layers[2] = gain;
  net->layers[3] = new TSimpleLayer(net.get(), 3, 2);
  net->layers[0]->SetActivationFunction(ActBias);
  gain->SetActivationFunction(ActSigmoidGain);
  gain->GetNeuron(2)->gain = 2.5;
  net->layers[3]->GetNeuron(0)->SetActivationFunction(ActTanh);
  net->layers[3]->GetNeuron(1)->SetActivationFunction(ActSigmoid);
  net->Connect(0, 2);
  net->Connect(1, 2);
  net->Connect(1, 3);
  net->Connect(2, 3);
  SetWeight(*net, 0, 2, 0, 0, 0.1);
  SetWeight(*net, 0, 2, 0, 1, -0.2);
  SetWeight(*net, 0, 2, 0, 2, 1e-20);
  SetWeight(*net, 1, 2, 0, 0, 1.0 / 3);
  SetWeight(*net, 1, 2, 0, 1, -0.0);
  SetWeight(*net, 1, 2, 0, 2, 123456789.123456789);
  SetWeight(*net, 1, 2, 1, 0, 1e21);
  SetWeight(*net, 1, 2, 1, 1, -2.5e-7);
  SetWeight(*net, 1, 2, 1, 2, 42.0);
  SetWeight(*net, 1, 3, 0, 0, -1.0);
  SetWeight(*net, 1, 3, 0, 1, 2.0);
  SetWeight(*net, 1, 3, 1, 0, -3.0);
  SetWeight(*net, 1, 3, 1, 1, 4.0);
  for (int f = 0; f < 3; ++f)
    for (int t = 0; t < 2; ++t) SetWeight(*net, 2, 3, f, t, f - 0.5 * t);
  return net;
}

// A basic network with pruneable blocks dense enough for the matrix form:
// 0->1 with 4 of 6 arcs (one frozen, one absent arc left trainable), 1->2
// with all 6 (two frozen). Layer 1 shares function and gain, layer 2 only
// its gain.
std::unique_ptr<TBasicNetwork> PruneableMatrixExample() {
  auto net = std::make_unique<TBasicNetwork>(3);
  net->layers[0] = new TSimpleInputLayer(net.get(), 0, 2);
  auto* hidden = new TGainLayer(net.get(), 1, 3, 1.0);
  net->layers[1] = hidden;
  auto* out = new TGainLayer(net.get(), 2, 2, 0.5);
  net->layers[2] = out;
  net->inLayer = 0;
  hidden->SetActivationFunction(ActSigmoidGain);
  out->GetNeuron(0)->SetActivationFunction(ActTanhGain);
  out->GetNeuron(1)->SetActivationFunction(ActLinearGain);
  net->Connect(0, 1);
  net->Connect(1, 2);
  TBasicConnections& a = *net->priv_conns_index[1][0];
  a.Prune(0, 1);
  a.Prune(1, 0);
  a.SetFlags(1, 0, FMaskTrainable);  // absent, yet trainable: still written as absent
  *a.GetWeightPtr(0, 0) = 0.5;
  *a.GetWeightPtr(0, 2) = 2.0;
  a.Freeze(0, 2);
  *a.GetWeightPtr(1, 1) = -0.25;
  *a.GetWeightPtr(1, 2) = 1.0;
  TBasicConnections& b = *net->priv_conns_index[2][1];
  *b.GetWeightPtr(0, 0) = 0.125;
  *b.GetWeightPtr(0, 1) = -3.0;
  b.Freeze(0, 1);
  *b.GetWeightPtr(1, 0) = 1e-300;
  *b.GetWeightPtr(1, 1) = 6.02214076e23;
  *b.GetWeightPtr(2, 0) = -0.0;
  b.Freeze(2, 0);
  *b.GetWeightPtr(2, 1) = 2.0 / 3;
  return net;
}

// Sparse pruneable blocks: 0->1 with 4 of 12 arcs, 1->0 (written after it:
// source layers ascending) with 1 of 12, and a block between the two ends of
// a layer without neurons, which has no arcs to list.
std::unique_ptr<TBasicNetwork> PruneableListExample() {
  auto net = std::make_unique<TBasicNetwork>(3);
  net->layers[0] = new TSimpleInputLayer(net.get(), 0, 3);
  net->layers[1] = new TSimpleLayer(net.get(), 1, 4);
  net->layers[2] = new TSimpleLayer(net.get(), 2, 0);
  net->inLayer = 0;
  net->outLayer = 1;
  net->layers[1]->SetActivationFunction(ActLinear);
  net->Connect(0, 1);
  net->Connect(1, 0);
  net->Connect(2, 2);
  TBasicConnections& a = *net->priv_conns_index[1][0];
  for (int f = 0; f < 3; ++f)
    for (int t = 0; t < 4; ++t) a.Prune(f, t);
  const struct {
    int from, to;
    double w;
    bool trainable;
  } arcs[] = {{0, 3, 1.0 / 3, true}, {1, 1, 3.0, false}, {2, 0, 0.25, true}, {0, 1, -1e-20, true}};
  for (const auto& arc : arcs) {
    a.UnPrune(arc.from, arc.to);
    *a.GetWeightPtr(arc.from, arc.to) = arc.w;
    if (!arc.trainable) a.Freeze(arc.from, arc.to);
  }
  TBasicConnections& b = *net->priv_conns_index[0][1];
  for (int f = 0; f < 4; ++f)
    for (int t = 0; t < 3; ++t)
      if (f != 3 || t != 2) b.Prune(f, t);
  *b.GetWeightPtr(3, 2) = 7.5;
  b.Freeze(3, 2);
  return net;
}

TEST(NetworkWriterTest, KohonenMapWritesTheDocumentedFile) {
  auto map = ExampleMap();
  std::ostringstream out;
  FileTools().WriteNetwork(out, map.get());
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/kohonen.golden"), out.str());
  EXPECT_EQ(15, out.precision());  // the stream keeps the writer's setting
}

// A hexagonal torus of 2 x 2 units records its topology and the
// neighbourhood it was trained with in the grid block; nothing else changes.
TEST(NetworkWriterTest, HexagonalToroidalMapWritesItsTopology) {
  auto map = ExampleMap();
  map->topology = {TGridShape::Hexagonal, true};
  map->trainedWith = TKohonenNetwork::TTrainedWith::Bubble;
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/kohonen_hexa_torus.golden"), Written(*map));
}

// A rectangular flat map writes today's file whatever it knows of its
// training; another topology writes the neighbourhood only when known.
TEST(NetworkWriterTest, TopologyEntryOnlyWhereTheGridIsNotPlain) {
  const std::string plain = ReadFileText(TESSEL_TESTDATA "/kohonen.golden");
  const struct {
    TTopology topology;
    TKohonenNetwork::TTrainedWith trainedWith;
    const char* entry;  // the line before [~Dimensions], or null for today's file
  } cases[] = {
      {{}, TKohonenNetwork::TTrainedWith::Unknown, nullptr},
      {{}, TKohonenNetwork::TTrainedWith::Gaussian, nullptr},
      {{}, TKohonenNetwork::TTrainedWith::Bubble, nullptr},
      {{TGridShape::Rectangular, true}, TKohonenNetwork::TTrainedWith::Unknown,
       "[Topology=Rectangular Wrap=Toroidal ]"},
      {{TGridShape::Hexagonal, false}, TKohonenNetwork::TTrainedWith::Gaussian,
       "[Topology=Hexagonal Wrap=Flat Neighbourhood=Gaussian ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry == nullptr ? "plain" : c.entry);
    auto map = ExampleMap();
    map->topology = c.topology;
    map->trainedWith = c.trainedWith;
    std::string expected = plain;
    if (c.entry != nullptr)
      expected.insert(expected.find("[~Dimensions]"), std::string(c.entry) + "\n");
    EXPECT_EQ(expected, Written(*map));
  }
}

TEST(NetworkWriterTest, ConnectedNetworkWritesItsGoldenFile) {
  auto net = ConnectedExample();
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/connected.golden"), Written(*net));
}

TEST(NetworkWriterTest, DensePruneableBlocksWriteMatrices) {
  auto net = PruneableMatrixExample();
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/pruneable_matrix.golden"), Written(*net));
}

TEST(NetworkWriterTest, SparsePruneableBlocksWriteWeightLists) {
  auto net = PruneableListExample();
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/pruneable_weightlist.golden"), Written(*net));
}

TEST(NetworkWriterTest, SaveNetworkWritesTheSameFile) {
  auto map = ExampleMap();
  const std::string path = TempPath("map.net");
  WriteFileText(path, std::string(5000, 'x'));  // a longer old file is truncated
  FileTools().SaveNetwork(path.c_str(), map.get(), MakeError("ignored"));
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/kohonen.golden"), ReadFileText(path));
}

// Fewer than 35 % of the possible arcs make a weight list; 35 of 100 do not.
TEST(NetworkWriterTest, ShareOfExistingArcsChoosesTheForm) {
  const struct {
    int arcs;
    bool list;
  } cases[] = {{0, true}, {34, true}, {35, false}, {100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arcs);
    TBasicNetwork net(2);
    net.layers[0] = new TSimpleInputLayer(&net, 0, 10);
    net.layers[1] = new TSimpleLayer(&net, 1, 10);
    net.Connect(0, 1);
    TBasicConnections& block = *net.priv_conns_index[1][0];
    for (int k = c.arcs; k < 100; ++k) block.Prune(k % 10, k / 10);
    const std::string text = Written(net);
    std::size_t entries = 0;
    for (std::size_t at = text.find("[From="); at != std::string::npos;
         at = text.find("[From=", at + 1))
      ++entries;
    EXPECT_EQ(c.list, text.find("[WeightList]\n") != std::string::npos);
    EXPECT_EQ(!c.list, text.find("[Matrix Weights TrainableInfo ]\n") != std::string::npos);
    EXPECT_EQ(c.list ? static_cast<std::size_t>(c.arcs) : 0u, entries);
  }
}

TEST(NetworkWriterTest, WeightListEntriesCarryTheStateOnlyWhenAsked) {
  TBasicNetwork net(2);
  net.layers[0] = new TSimpleInputLayer(&net, 0, 4);
  net.layers[1] = new TSimpleLayer(&net, 1, 1);
  net.Connect(0, 1);
  TBasicConnections& block = *net.priv_conns_index[1][0];
  *block.GetWeightPtr(3, 0) = 0.25;
  block.Freeze(2, 0);
  const struct {
    bool trainableInfo;
    int from;
    const char* entry;
  } cases[] = {
      {true, 3, "[From=3 To=0 Weight=0.250000000000000 Trainable ]\n"},
      {true, 2, "[From=2 To=0 Weight=0.000000000000000 UnTrainable ]\n"},
      {false, 3, "[From=3 To=0 Weight=0.250000000000000 ]\n"},
  };
  FileTools tools;
  for (const auto& c : cases) {
    std::ostringstream out;
    TIterateObjSaveWeights saver(out, tools, c.trainableInfo, 15);
    block.ForEachArcTo(saver, 0, FMaskExists);
    EXPECT_NE(std::string::npos, out.str().find(c.entry)) << out.str();
  }
}

// A layer of one bias neuron is named in the information block; a layer
// with the bias function and no neurons is not; two bias neurons stop the
// writer right there, after what the file already holds.
TEST(NetworkWriterTest, BiasLayers) {
  auto build = [](int secondBiasNeurons) {
    auto net = std::make_unique<TBasicNetwork>(4);
    net->layers[0] = new TSimpleLayer(net.get(), 0, 1);
    net->layers[1] = new TSimpleInputLayer(net.get(), 1, 1);
    net->layers[2] = new TSimpleLayer(net.get(), 2, secondBiasNeurons);
    net->layers[3] = new TSimpleLayer(net.get(), 3, 1);
    net->layers[0]->SetActivationFunction(ActBias);
    net->layers[2]->SetActivationFunction(ActBias);
    net->layers[3]->SetActivationFunction(ActLinear);
    return net;
  };
  const std::string prefix =
      "[FormatVersion = 1.0]\n\n[NeuralNetwork]\n[NetworkType = Basic]\n\n"
      "[NetworkInformation]\n[NumberOfLayers = 4]\n[InputLayer = 1]\n[OutputLayer = 3]\n"
      "[NumberOfInputs = 1]\n[NumberOfOutputs = 1]\n[BiasLayer = 0]\n";

  auto none = build(0);
  EXPECT_EQ(0u, Written(*none).find(prefix + "[~NetworkInformation]\n"));
  auto one = build(1);
  EXPECT_EQ(0u, Written(*one).find(prefix + "[BiasLayer = 2]\n[~NetworkInformation]\n"));

  auto two = build(2);
  std::ostringstream out;
  try {
    FileTools().WriteNetwork(out, two.get());
    ADD_FAILURE() << "no error";
  } catch (const FileTools::Error& e) {
    EXPECT_EQ("Illegal number of bias nodes", e.message);
    EXPECT_EQ(static_cast<const void*>(&out), e.stream);
    EXPECT_EQ(0, e.code);
  }
  EXPECT_EQ(prefix, out.str());

  // Saving stops at the same place, but the earlier file stays as it was.
  const std::string path = TempPath("bias.net");
  WriteFileText(path, "the earlier network");
  EXPECT_THROW(FileTools().SaveNetwork(path.c_str(), two.get()), FileTools::Error);
  EXPECT_EQ("the earlier network", ReadFileText(path));
  std::remove(path.c_str());
}

TEST(NetworkWriterTest, FileThatCannotBeCreatedIsReported) {
  auto map = ExampleMap();
  const std::string path = TempPath("no-such-folder") + "/map.net";
  try {
    FileTools().SaveNetwork(path.c_str(), map.get(), MakeError("ignored"));
    ADD_FAILURE() << "no error";
  } catch (const FileTools::Error& e) {
    EXPECT_EQ("Error on File Create", e.message);
  }
}

TEST(NetworkWriterTest, FileThatCannotBeWrittenIsReported) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no device that refuses writes";
  std::fclose(full);
  auto map = ExampleMap();
  try {
    FileTools().SaveNetwork("/dev/full", map.get());
    ADD_FAILURE() << "no error";
  } catch (const FileTools::Error& e) {
    EXPECT_EQ("Error on File Write", e.message);
  }
}

// A save that fails partway (files may grow to 200 bytes, the map takes more)
// throws and leaves the earlier file as it was, with no partial file beside it.
TEST(NetworkWriterTest, AFailedSaveKeepsTheEarlierFile) {
  auto map = ExampleMap();
  const std::string path = TempPath("map.net");
  WriteFileText(path, "the earlier network");
  const int status = StatusUnderFileSizeLimit(200, [&] {
    try {
      FileTools().SaveNetwork(path.c_str(), map.get());
      return 0;
    } catch (const FileTools::Error& e) {
      return e.message == "Error on File Write" ? 1 : 2;
    }
  });
  EXPECT_EQ(1, status);
  EXPECT_EQ("the earlier network", ReadFileText(path));
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(std::vector<std::string>{}, FilesStartingWith(testing::TempDir(), "." + name));
  std::remove(path.c_str());
}

// ---- Written files read back -----------------------------------------------

// The value a reader gets from `w` written with `format`: the text converted
// back as strtod does.
double ViaText(const char* format, double w) {
  const int n = std::snprintf(nullptr, 0, format, w);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, w);
  return std::strtod(text.c_str(), nullptr);
}

// Types, sizes, functions and arc states equal; parameters and weights equal
// to their written form: "%.15f" for parameters, `weightFormat` ("%.15g" in
// a matrix, "%.15f" in a weight list) for weights. An absent arc has no
// trainable state in a file, so that is compared for existing arcs only.
void ExpectSameNetwork(TBasicNetwork& want, TBasicNetwork& got, const char* weightFormat) {
  EXPECT_STREQ(want.GetNetworkType(), got.GetNetworkType());
  ASSERT_EQ(want.numLayers, got.numLayers);
  EXPECT_EQ(want.inLayer, got.inLayer);
  EXPECT_EQ(want.outLayer, got.outLayer);
  if (auto* map = dynamic_cast<TKohonenNetwork*>(&want)) {
    auto* gotMap = dynamic_cast<TKohonenNetwork*>(&got);
    ASSERT_NE(nullptr, gotMap);
    ASSERT_EQ(map->numDimensions, gotMap->numDimensions);
    for (int j = 0; j < map->numDimensions; ++j)
      EXPECT_EQ(map->dimensions[j], gotMap->dimensions[j]) << "dimension " << j;
  }
  for (int k = 0; k < want.numLayers; ++k) {
    SCOPED_TRACE("layer " + std::to_string(k));
    TBasicLayer& a = *want.layers[k];
    TBasicLayer& b = *got.layers[k];
    EXPECT_STREQ(a.GetLayerType(), b.GetLayerType());
    ASSERT_EQ(a.numNeurons, b.numNeurons);
    EXPECT_EQ(a.GetActivationFunction(), b.GetActivationFunction());
    for (int i = 0; i < a.numNeurons; ++i) {
      TBasicNeuron& na = *a.GetNeuron(i);
      TBasicNeuron& nb = *b.GetNeuron(i);
      EXPECT_EQ(na.GetActivationFunction(), nb.GetActivationFunction()) << "neuron " << i;
      ASSERT_EQ(na.GetNumParameters(), nb.GetNumParameters());
      std::vector<double> pa(static_cast<std::size_t>(na.GetNumParameters()));
      std::vector<double> pb(pa.size());
      na.GetParameters(pa.data());
      nb.GetParameters(pb.data());
      for (std::size_t j = 0; j < pa.size(); ++j)
        EXPECT_EQ(ViaText("%.15f", pa[j]), pb[j]) << "neuron " << i << " parameter " << j;
    }
  }
  for (int f = 0; f < want.numLayers; ++f) {
    for (int t = 0; t < want.numLayers; ++t) {
      SCOPED_TRACE("block " + std::to_string(f) + ">" + std::to_string(t));
      TBasicConnections& a = *want.priv_conns_index[t][f];
      TBasicConnections& b = *got.priv_conns_index[t][f];
      ASSERT_EQ(a.IsConnected(), b.IsConnected());
      if (!a.IsConnected()) continue;
      EXPECT_STREQ(a.GetConnectionsNType(), b.GetConnectionsNType());
      for (int from = 0; from < want.layers[f]->numNeurons; ++from) {
        for (int to = 0; to < want.layers[t]->numNeurons; ++to) {
          SCOPED_TRACE("arc " + std::to_string(from) + ">" + std::to_string(to));
          ASSERT_EQ(a.IsValid(from, to), b.IsValid(from, to));
          if (!a.IsValid(from, to)) continue;
          EXPECT_EQ(a.IsTrainable(from, to), b.IsTrainable(from, to));
          EXPECT_EQ(ViaText(weightFormat, *a.GetWeightPtr(from, to)), *b.GetWeightPtr(from, to));
        }
      }
    }
  }
}

TBasicNetwork* ReadBack(const std::string& text) {
  TBufferedReader in(text);
  return FileTools().ParseNetwork(in);
}

// Each example, written and read, is the same network; written again, the
// same text.
TEST(NetworkRoundTripTest, WrittenExamplesReadBackAsEqualNetworks) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<TBasicNetwork>()> make;
    const char* weightFormat;
  } cases[] = {
      {"kohonen", [] { return std::unique_ptr<TBasicNetwork>(ExampleMap()); }, "%.15g"},
      {"connected", [] { return std::unique_ptr<TBasicNetwork>(ConnectedExample()); }, "%.15g"},
      {"pruneable matrix", PruneableMatrixExample, "%.15g"},
      {"pruneable weight list", PruneableListExample, "%.15f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TBasicNetwork> net = c.make();
    const std::string text = Written(*net);
    std::unique_ptr<TBasicNetwork> back(ReadBack(text));
    ExpectSameNetwork(*net, *back, c.weightFormat);
    EXPECT_EQ(text, Written(*back));
  }
}

// Weights with more digits than the file keeps come back as their written
// text reads: 15 significant digits in a matrix, 15 decimals in a list, so
// a listed weight of 1e-20 comes back as 0.0.
TEST(NetworkRoundTripTest, WeightsComeBackToThePrecisionOfTheirForm) {
  const int dims[] = {3, 4};
  TKohonenNetwork map(5, 2, dims);
  for (int f = 0; f < 5; ++f)
    for (int t = 0; t < 12; ++t)
      SetWeight(map, 1, 2, f, t, std::sin(f * 12 + t + 1) * std::pow(10.0, (f * 7 + t) % 9 - 4));

  TBasicNetwork sparse(2);
  sparse.layers[0] = new TSimpleInputLayer(&sparse, 0, 10);
  sparse.layers[1] = new TGainLayer(&sparse, 1, 3, 1.0);
  sparse.inLayer = 0;
  sparse.layers[1]->SetActivationFunction(ActTanhGain);
  static_cast<TGainLayer*>(sparse.layers[1])->SetGain(std::acos(-1.0));
  sparse.Connect(0, 1);
  TBasicConnections& block = *sparse.priv_conns_index[1][0];
  for (int f = 0; f < 10; ++f)
    for (int t = 0; t < 3; ++t)
      if ((f + t) % 4 != 0) block.Prune(f, t);
  // 7 of 30 arcs remain: a weight list.
  *block.GetWeightPtr(0, 0) = 1e-20;
  *block.GetWeightPtr(4, 0) = 1234.56789012345678;
  *block.GetWeightPtr(3, 1) = -2.0 / 3;
  *block.GetWeightPtr(7, 1) = 0.1;
  *block.GetWeightPtr(2, 2) = 1e15 + 0.3;
  *block.GetWeightPtr(6, 2) = -123.456e-9;
  block.Freeze(3, 1);

  std::unique_ptr<TBasicNetwork> mapBack(ReadBack(Written(map)));
  ExpectSameNetwork(map, *mapBack, "%.15g");
  std::unique_ptr<TBasicNetwork> sparseBack(ReadBack(Written(sparse)));
  ExpectSameNetwork(sparse, *sparseBack, "%.15f");
  EXPECT_EQ(0.0, *sparseBack->priv_conns_index[1][0]->GetWeightPtr(0, 0));
}

TEST(NetworkRoundTripTest, SavedFileLoadsAsTheSameMap) {
  auto map = ExampleMap();
  const std::string path = TempPath("map.net");
  FileTools tools;
  tools.SaveNetwork(path.c_str(), map.get());
  std::unique_ptr<TBasicNetwork> back(tools.LoadNetwork(path.c_str()));
  ExpectSameNetwork(*map, *back, "%.15g");
}

}  // namespace

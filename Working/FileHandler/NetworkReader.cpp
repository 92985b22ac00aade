#include "NetworkReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BasicNetwork.h"
#include "ConnectedConnections.h"
#include "ConnectedNetwork.h"
#include "Exception.h"
#include "KohonenNetwork.h"
#include "PrunedConnections.h"
#include "StrCaseCmp.h"

// A network file, in the block syntax of BlockTokenizer.cpp (keywords and type
// names in any case; [keyword = value] settings one per bracket):
//
//   file        = "[NeuralNetwork]" "[NetworkType = " type "]" information
//                 dimensions layer* connection* "[~NeuralNetwork]" <end>
//   type        = Basic | Connected | Kohonen
//   information = "[NetworkInformation]" setting* "[~NetworkInformation]"
//   setting     = NumberOfLayers (required) | InputLayer | OutputLayer
//               | NumberOfInputs | NumberOfOutputs | BiasLayer, integers, any order
//   dimensions  = (Kohonen only, and required there)
//                 "[Dimensions = n]" (entry | topology)* "[~Dimensions]"
//   entry       = "[Dimension = i Size = s]"
//   topology    = "[Topology = " (Rectangular | Hexagonal) ("Wrap = " (Flat | Toroidal))?
//                 ("Neighbourhood = " (Gaussian | Bubble))? "]", at most once; without
//                 it the map is rectangular and flat and its neighbourhood unknown
//   layer       = "[Layer = k]" lsetting* neurons? "[~Layer]"
//   lsetting    = "[" key "=" value "]" | "[ALL" key "=" value "]"
//                 key: LayerType (Simple | Input | Gain), NumberOfNeurons,
//                 ActivationFunction, or a neuron parameter such as Gain
//   neurons     = "[Neurons]" ("[Neuron = j" (key "=" value)* "]")* "[~Neurons]"
//   connection  = "[ConnectionLayer]" csetting* section* "[~ConnectionLayer]"
//   csetting    = LayerFrom | LayerTo | ConnectionType (FullyConnected | Pruneable)
//               | "[Attributes" item* "]" (ignored)
//   section     = "[Matrix" (Weights | TrainableInfo)* "]" token* "[~Matrix]"
//               | "[WeightList]" entry* "[~WeightList]"
//   entry       = "[" From=f To=t Weight=w Trainable|UnTrainable "]", any order
//
// A matrix holds, for every source neuron (outer) and destination neuron
// (inner), one token per item: a weight or "-" (no arc) for Weights, "T", "F"
// or, for an arc that does not exist, any other token for TrainableInfo.
//
// Layer parameters must follow LayerType and NumberOfNeurons, because the
// layer, and with it the names of its neurons' parameters, exists only from
// then on. Every layer number needs a layer block, and blocks connect only
// layers that have one.

namespace {

using tessel::strcasecmp;

// What the reader counts against TNetworkReader::ByteLimit() before it
// allocates: a little more than the objects take, so that the bound holds.
constexpr std::uint64_t kBytesPerLayerPair = 64;  // a block matrix entry
constexpr std::uint64_t kBytesPerNeuron = 64;     // neuron, value, reader marks
constexpr std::uint64_t kBytesPerArc = 9;         // weight and arc flags

bool Is(const Tag& tag, const char* keyword) {
  return strcasecmp(tag.name.c_str(), keyword) == 0;
}

std::string Text(long value) { return std::to_string(value); }

enum class TMatrixItem { Weights, TrainableInfo };

// Builds one network from one input. Every fault throws TFileError; the
// network under construction lives in `net_`, so a throw frees it together
// with every layer and block stored in it so far.
class TNetworkBuilder {
 public:
  TNetworkBuilder(TBlockTokenizer& tokens, TBufferedReader& in) : tokens_(tokens), in_(in) {}

  TBasicNetwork* Read();

 private:
  Tag Next(const std::string& blockdef, bool inside = false) {
    return tokens_.ReadTag(blockdef.c_str(), in_, inside);
  }
  Tag NextOutside() { return tokens_.ReadTag(nullptr, in_, false); }
  Tag NextItem() { return tokens_.ReadTag(nullptr, in_, true); }
  [[noreturn]] void Fail(std::string text) const { TBlockTokenizer::ThrowAt(in_, std::move(text)); }
  long Integer(const std::string& text) { return tokens_.ParseInteger(in_, text); }
  double Number(const std::string& text) { return tokens_.ParseNumber(in_, text); }

  ActFunction Lookup(const std::string& name);
  void Spend(std::uint64_t bytes);
  static std::string LayerCountRange();
  std::string LayerRange(const char* what, long number) const;

  void ReadInformation();
  void CreateNetwork(const std::string& type);
  void ReadDimensions();
  void ReadTopology(const Tag& opening, const std::string& block);
  void CheckMapLayers();
  void CheckLayersAndGrid();
  void ReadLayer(const Tag& opening, Tag& tag);
  void ReadConnections(const Tag& opening);
  void ReadMatrix(const Tag& opening, TBasicConnections& conn, bool fully);
  void ReadWeightList(const Tag& opening, TBasicConnections& conn, bool fully);

  TBlockTokenizer& tokens_;
  TBufferedReader& in_;
  std::unique_ptr<TBasicNetwork> net_;
  std::string networkBlock_;
  long numLayers_ = -1;
  long inLayer_ = 1;
  long outLayer_ = -1;
  long inputs_ = -1;
  long outputs_ = -1;
  bool kohonen_ = false;
  std::vector<int> sizes_;  // the grid of a Kohonen map
  TTopology topology_;
  TKohonenNetwork::TTrainedWith trainedWith_ = TKohonenNetwork::TTrainedWith::Unknown;
  int topologyLine_ = 0;  // where the topology entry stood, 0 without one
  std::uint64_t bytes_ = 0;
};

TBasicNetwork* TNetworkBuilder::Read() {
  Tag tag = NextOutside();
  networkBlock_ = tokens_.ExpectBlockStart(tag, in_, "NEURALNETWORK");
  tag = NextOutside();
  const std::string type = tokens_.ReadString(tag, in_, "NETWORKTYPE");
  ReadInformation();
  CreateNetwork(type);
  if (kohonen_) {
    ReadDimensions();
    CheckMapLayers();
  }

  tag = Next(networkBlock_);
  while (tag.kind == TAG_VALUE && Is(tag, "LAYER")) {
    const Tag opening = tag;
    ReadLayer(opening, tag);
    tag = Next(networkBlock_);
  }
  // Where the reading order goes straight on to the end tag, a tag that is
  // not one fails there, before the checks of what the layer blocks left out.
  if (tag.kind != TAG_PLAIN || !Is(tag, "CONNECTIONLAYER")) tokens_.ExpectEnd(tag, in_);
  CheckLayersAndGrid();
  while (tag.kind == TAG_PLAIN && Is(tag, "CONNECTIONLAYER")) {
    ReadConnections(tag);
    tag = Next(networkBlock_);
  }
  tokens_.ExpectEnd(tag, in_);
  tokens_.ExpectEnd(NextOutside(), in_);

  if (kohonen_) {
    TBasicConnections* map = net_->priv_conns_index[2][1];
    if (strcasecmp(map->GetConnectionsNType(), "FullyConnected") != 0)
      Fail("A Kohonen map needs a FullyConnected block from layer 1 to layer 2");
  }
  return net_.release();
}

// The registry throws TException for a name it does not know; in a file that
// is a fault of the file.
ActFunction TNetworkBuilder::Lookup(const std::string& name) {
  try {
    return net_->registry->Lookup(name.c_str());
  } catch (const TException&) {
    Fail("Unknown activation function " + name);
  }
}

void TNetworkBuilder::Spend(std::uint64_t bytes) {
  const std::uint64_t limit = TNetworkReader::ByteLimit();
  if (bytes > limit - bytes_) {
    // A lowered limit may be under a mebibyte.
    const bool mebibytes = limit >= (1ULL << 20);
    Fail("Network too large: over " + std::to_string(mebibytes ? limit >> 20 : limit >> 10) +
         (mebibytes ? " MiB" : " KiB"));
  }
  bytes_ += bytes;
}

std::string TNetworkBuilder::LayerCountRange() {
  return "NumberOfLayers must be 2 to " + Text(TNetworkReader::kMaxLayers);
}

std::string TNetworkBuilder::LayerRange(const char* what, long number) const {
  return std::string(what) + " " + Text(number) + " out of range: the network has " +
         Text(numLayers_) + " layers";
}

void TNetworkBuilder::ReadInformation() {
  Tag tag = NextOutside();
  const std::string block = tokens_.ExpectBlockStart(tag, in_, "NETWORKINFORMATION");
  tag = Next(block);
  while (tag.kind == TAG_VALUE) {
    if (tag.more) Fail("Too complicated statement");
    const long value = Integer(tag.value);  // converted before the keyword counts
    if (Is(tag, "NUMBEROFLAYERS"))
      numLayers_ = value;
    else if (Is(tag, "INPUTLAYER"))
      inLayer_ = value;
    else if (Is(tag, "OUTPUTLAYER"))
      outLayer_ = value;
    else if (Is(tag, "NUMBEROFINPUTS"))
      inputs_ = value;
    else if (Is(tag, "NUMBEROFOUTPUTS"))
      outputs_ = value;
    else if (!Is(tag, "BIASLAYER"))  // a bias layer is known by its function
      Fail("Unknown keyword");
    tag = Next(block);
  }
  tokens_.ExpectEnd(tag, in_);

  if (numLayers_ < 0) Fail("Must specify number of layers");
  if (outLayer_ < 0) outLayer_ = numLayers_ - 1;
  // The reading order cannot go on with an input layer beyond the count; when
  // the count is the one too small, the message says so.
  if (inLayer_ < 0 || inLayer_ >= numLayers_)
    Fail(numLayers_ < 2 ? LayerCountRange() : LayerRange("InputLayer", inLayer_));
}

void TNetworkBuilder::CreateNetwork(const std::string& type) {
  const bool basic = strcasecmp(type.c_str(), "BASIC") == 0;
  const bool connected = strcasecmp(type.c_str(), "CONNECTED") == 0;
  kohonen_ = strcasecmp(type.c_str(), "KOHONEN") == 0;
  if (!basic && !connected && !kohonen_) Fail("Unknown network type");
  // A map always has its three layers, whatever the file says; its layer
  // settings are checked once its grid, which must come next, has been read.
  if (!kohonen_) {
    if (numLayers_ < 2 || numLayers_ > TNetworkReader::kMaxLayers) Fail(LayerCountRange());
    if (outLayer_ >= numLayers_) Fail(LayerRange("OutputLayer", outLayer_));
  }
  const int n = kohonen_ ? 3 : static_cast<int>(numLayers_);
  Spend(kBytesPerLayerPair * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n));
  if (basic)
    net_ = std::make_unique<TBasicNetwork>(n);
  else if (connected)
    net_ = std::make_unique<TConnectedNetwork>(n);
  else
    net_ = std::make_unique<TKohonenNetwork>();
  net_->inLayer = static_cast<int>(inLayer_);
  net_->outLayer = static_cast<int>(outLayer_);
}

void TNetworkBuilder::ReadDimensions() {
  Tag tag = Next(networkBlock_);
  if (tag.kind != TAG_VALUE || !Is(tag, "DIMENSIONS")) Fail("Missing dimensions in Kohonen");
  const long n = Integer(tag.value);
  // The sizes are kept as the entries come, so that the count, which only
  // bounds them, is checked once the block has been read as the format
  // reads it, and nothing is allocated for a count the entries do not back.
  std::map<long, int> given;
  const std::string block = tag.name;
  tag = Next(block);
  // A topology entry is a bracket of several items too, so that a reader that
  // knows no topology refuses it as "invalid dimension tag" instead of
  // taking the map for a rectangular one.
  while (tag.kind == TAG_VALUE && (tag.more || Is(tag, "TOPOLOGY"))) {
    if (Is(tag, "TOPOLOGY")) {
      ReadTopology(tag, block);
      tag = Next(block);
      continue;
    }
    if (!Is(tag, "DIMENSION")) Fail("invalid dimension tag");
    const long i = Integer(tag.value);
    if (i < 0 || i >= n)
      Fail("Dimension " + Text(i) + " out of range: the grid has " + Text(n) + " dimensions");
    const Tag size = Next(block, true);
    if (size.kind != TAG_VALUE || !Is(size, "SIZE") || size.more)
      Fail("'Size' tag required for dimension data");
    const long s = Integer(size.value);
    if (s < 1 || s > INT_MAX) Fail("Size " + Text(s) + " out of range");
    given[i] = static_cast<int>(s);
    tag = Next(block);
  }
  tokens_.ExpectEnd(tag, in_);
  if (n < 1 || n > TNetworkReader::kMaxGridDimensions)
    Fail("Dimensions must be 1 to " + Text(TNetworkReader::kMaxGridDimensions));
  sizes_.assign(static_cast<std::size_t>(n), 0);
  for (long i = 0; i < n; ++i) {
    const auto found = given.find(i);
    if (found == given.end()) Fail("Dimension " + Text(i) + " has no Size");
    sizes_[static_cast<std::size_t>(i)] = found->second;
  }
  const std::string fault = TopologyFault(topology_, sizes_);
  if (!fault.empty()) {
    TFileError error("The grid cannot hold a " + TopologyName(topology_) + " map: " + fault, &in_);
    error.line = topologyLine_;
    throw error;
  }
}

void TNetworkBuilder::ReadTopology(const Tag& opening, const std::string& block) {
  if (topologyLine_ != 0) Fail("Topology given twice");
  topologyLine_ = in_.Line();
  if (strcasecmp(opening.value.c_str(), "RECTANGULAR") == 0)
    topology_.shape = TGridShape::Rectangular;
  else if (strcasecmp(opening.value.c_str(), "HEXAGONAL") == 0)
    topology_.shape = TGridShape::Hexagonal;
  else
    Fail("Unknown topology " + opening.value + ": Rectangular or Hexagonal");
  bool wrap = false, neighbourhood = false;
  bool more = opening.more;
  while (more) {
    const Tag item = Next(block, true);
    more = item.more;
    if (item.kind == TAG_VALUE && Is(item, "WRAP") && !wrap) {
      wrap = true;
      if (strcasecmp(item.value.c_str(), "TOROIDAL") == 0)
        topology_.toroidal = true;
      else if (strcasecmp(item.value.c_str(), "FLAT") != 0)
        Fail("Unknown wrap " + item.value + ": Flat or Toroidal");
    } else if (item.kind == TAG_VALUE && Is(item, "NEIGHBOURHOOD") && !neighbourhood) {
      neighbourhood = true;
      if (strcasecmp(item.value.c_str(), "GAUSSIAN") == 0)
        trainedWith_ = TKohonenNetwork::TTrainedWith::Gaussian;
      else if (strcasecmp(item.value.c_str(), "BUBBLE") == 0)
        trainedWith_ = TKohonenNetwork::TTrainedWith::Bubble;
      else
        Fail("Unknown neighbourhood " + item.value + ": Gaussian or Bubble");
    } else {
      Fail("Unknown keyword in topology: Wrap and Neighbourhood, once each");
    }
  }
}

// The map's layer numbers are fixed: 1 holds the inputs, 2 the units.
void TNetworkBuilder::CheckMapLayers() {
  if (numLayers_ != 3) Fail("A Kohonen network needs NumberOfLayers = 3");
  if (inLayer_ != 1 || outLayer_ != 2)
    Fail("A Kohonen network has InputLayer = 1 and OutputLayer = 2");
}

// The network must hold a layer in every slot before anything connects or
// uses it; a map's grid must cover its map layer exactly.
void TNetworkBuilder::CheckLayersAndGrid() {
  for (int i = 0; i < net_->numLayers; ++i)
    if (net_->layers[i] == nullptr) Fail("Layer " + Text(i) + " has no layer block");
  if (!kohonen_) return;
  const long units = net_->layers[2]->numNeurons;
  long cells = 1;
  for (const int size : sizes_) {
    if (cells > units / size) {  // more cells than units, or would overflow
      cells = -1;
      break;
    }
    cells *= size;
  }
  if (cells != units)
    Fail("The grid does not match the " + Text(units) + " neurons of layer 2");
  auto& map = static_cast<TKohonenNetwork&>(*net_);
  map.SetDimensions(static_cast<int>(sizes_.size()), sizes_.data());
  map.topology = topology_;
  map.trainedWith = trainedWith_;
}

// The parameters of `neuron` are searched by name, as far as it has them.
int FindParameter(TBasicNeuron& neuron, int count, const std::string& name) {
  const int own = std::min(count, neuron.GetNumParameters());
  for (int i = 0; i < own; ++i)
    if (strcasecmp(neuron.GetParameterName(i), name.c_str()) == 0) return i;
  return -1;
}

void TNetworkBuilder::ReadLayer(const Tag& opening, Tag& tag) {
  const long number = Integer(opening.value);
  if (number < 0 || number >= numLayers_) Fail(LayerRange("Layer", number));
  const int layernum = static_cast<int>(number);
  if (net_->layers[layernum] != nullptr) Fail("Layer " + Text(number) + " defined twice");
  const std::string block = opening.name;

  long numneurons = -1;
  std::string type;
  bool typed = false;
  TBasicLayer* layer = nullptr;  // owned by the network once made
  ActFunction layerFunction = nullptr;
  int count = 0;  // parameters per neuron
  std::vector<double> values;
  std::vector<char> given;

  tag = Next(block);
  while (tag.kind == TAG_VALUE || (tag.kind == TAG_PLAIN && Is(tag, "ALL"))) {
    if (tag.kind == TAG_PLAIN) {
      if (!tag.more) Fail("[ALL] is incomplete statment");
      tag = Next(block, true);
      if (tag.kind != TAG_VALUE) Fail("Required syntax is [ALL <keyword>=<val>]");
    }
    if (tag.more) Fail("Too complicated statement");

    if (Is(tag, "LAYERTYPE")) {
      if (layer != nullptr && strcasecmp(tag.value.c_str(), type.c_str()) != 0)
        Fail("LayerType cannot change once the layer exists");
      type = tag.value;
      typed = true;
    } else if (Is(tag, "NUMBEROFNEURONS")) {
      const long n = Integer(tag.value);
      if (n < 0 || n > INT_MAX) Fail("NumberOfNeurons " + Text(n) + " out of range");
      if (layer != nullptr && n != numneurons)
        Fail("NumberOfNeurons cannot change once the layer exists");
      numneurons = n;
    } else if (Is(tag, "ACTIVATIONFUNCTION")) {
      layerFunction = Lookup(tag.value);
    } else {
      if (layer == nullptr) Fail("Parameter " + tag.name + " before LayerType and NumberOfNeurons");
      const int i = count > 0 ? FindParameter(*layer->GetNeuron(0), count, tag.name) : -1;
      if (i < 0) Fail("Unknown neuron parameter " + tag.name);
      values[static_cast<std::size_t>(i)] = Number(tag.value);
      given[static_cast<std::size_t>(i)] = 1;
    }

    if (numneurons >= 0 && typed && layer == nullptr) {
      if (layernum == inLayer_ && inputs_ >= 0 && inputs_ != numneurons)
        Fail("wrong number inputs in header");
      if (layernum == outLayer_ && outputs_ >= 0 && outputs_ != numneurons)
        Fail("wrong number outputs in header");
      const int n = static_cast<int>(numneurons);
      const bool simple = strcasecmp(type.c_str(), "SIMPLE") == 0;
      const bool input = strcasecmp(type.c_str(), "INPUT") == 0;
      const bool gain = strcasecmp(type.c_str(), "GAIN") == 0;
      if (!simple && !input && !gain) Fail("Unknown layer type");
      Spend(kBytesPerNeuron * static_cast<std::uint64_t>(n));
      TBasicNetwork* net = net_.get();
      if (simple)
        layer = new TSimpleLayer(net, layernum, n);
      else if (input)
        layer = new TSimpleInputLayer(net, layernum, n);
      else
        layer = new TGainLayer(net, layernum, n, 1.0);
      net->layers[layernum] = layer;
      for (int j = 0; j < n; ++j) count = std::max(count, layer->GetNeuron(j)->GetNumParameters());
      values.assign(static_cast<std::size_t>(count), 0.0);
      given.assign(static_cast<std::size_t>(count), 0);
    }
    tag = Next(block);
  }

  if (layer == nullptr) Fail("Layer " + Text(number) + " needs LayerType and NumberOfNeurons");
  if (layerFunction != nullptr) layer->SetActivationFunction(layerFunction);

  if (tag.kind == TAG_PLAIN && Is(tag, "NEURONS")) {
    const std::string neuronsBlock = tag.name;
    std::vector<char> defined(static_cast<std::size_t>(numneurons), 0);
    tag = Next(block);
    while (tag.kind == TAG_VALUE && Is(tag, "NEURON")) {
      const long neuronnum = Integer(tag.value);
      if (neuronnum < 0 || neuronnum >= numneurons)
        Fail("Neuron " + Text(neuronnum) + " out of range: the layer has " + Text(numneurons) +
             " neurons");
      if (defined[static_cast<std::size_t>(neuronnum)]) Fail("repeated neuron");
      TBasicNeuron* neuron = layer->GetNeuron(static_cast<int>(neuronnum));
      ActFunction own = nullptr;
      for (bool more = tag.more; more;) {
        const Tag item = NextItem();
        if (item.kind != TAG_VALUE) Fail("Equals clause expected in neuron parameter");
        if (Is(item, "ACTIVATIONFUNCTION")) {
          own = Lookup(item.value);
        } else {
          const int i = FindParameter(*neuron, count, item.name);
          if (i < 0) Fail("Unknown neuron parameter " + item.name);
          values[static_cast<std::size_t>(i)] = Number(item.value);
        }
        more = item.more;
      }
      // The values stay for the neurons after this one, unless they set them.
      neuron->SetParameters(values.data());
      if (layerFunction == nullptr) {
        if (own == nullptr) Fail("No activation function defined");
        neuron->SetActivationFunction(own);
      }
      defined[static_cast<std::size_t>(neuronnum)] = 1;
      tag = Next(neuronsBlock);
    }
    tokens_.ExpectEnd(tag, in_);
    tag = Next(block);
    for (const char d : defined)
      if (!d) Fail("Neuron not defined");
  } else {
    for (const char g : given)
      if (!g) Fail("Incomplete Layer information");
    for (int j = 0; j < layer->numNeurons; ++j) layer->GetNeuron(j)->SetParameters(values.data());
  }
  tokens_.ExpectEnd(tag, in_);
}

void TNetworkBuilder::ReadConnections(const Tag& opening) {
  const std::string block = opening.name;
  long from = -1, to = -1;
  bool hasFrom = false, hasTo = false, typed = false;
  std::string type;

  Tag tag = Next(networkBlock_);
  while (tag.kind == TAG_VALUE || (tag.kind == TAG_PLAIN && Is(tag, "ATTRIBUTES"))) {
    if (tag.kind == TAG_PLAIN) {
      for (bool more = tag.more; more;) more = Next(block, true).more;
    } else {
      if (tag.more) Fail("Too complicated statement");
      if (Is(tag, "LAYERFROM")) {
        from = Integer(tag.value);
        hasFrom = true;
      } else if (Is(tag, "LAYERTO")) {
        to = Integer(tag.value);
        hasTo = true;
      } else if (Is(tag, "CONNECTIONTYPE")) {
        type = tag.value;
        typed = true;
      } else {
        Fail("Unknown keyword in connections");
      }
    }
    tag = Next(block);
  }

  const bool fully = strcasecmp(type.c_str(), "FULLYCONNECTED") == 0;
  const bool pruneable = strcasecmp(type.c_str(), "PRUNEABLE") == 0;
  if (!hasFrom || !hasTo || !typed || (!fully && !pruneable))
    Fail("Insufficient information to construct layer");
  if (from < 0 || from >= numLayers_) Fail(LayerRange("LayerFrom", from));
  if (to < 0 || to >= numLayers_) Fail(LayerRange("LayerTo", to));
  const int f = static_cast<int>(from), t = static_cast<int>(to);
  TBasicConnections*& slot = net_->priv_conns_index[t][f];
  if (slot->IsConnected()) Fail("Connections already defined");
  Spend(kBytesPerArc * static_cast<std::uint64_t>(net_->layers[f]->numNeurons) *
        static_cast<std::uint64_t>(net_->layers[t]->numNeurons));

  TBasicNetwork* net = net_.get();
  TBlockHolder made(fully ? static_cast<TBasicConnections*>(new TConnectedConnections(net, f, t))
                          : new TPrunedConnections(net, f, t));
  slot->Destroy();
  slot = made.release();
  TBasicConnections& conn = *slot;

  const bool prunes = strcasecmp(conn.GetConnectionsNType(), "FullyConnected") != 0;
  if (prunes) {  // arcs exist only where the file gives them
    for (int i = 0; i < net->layers[f]->numNeurons; ++i)
      for (int j = 0; j < net->layers[t]->numNeurons; ++j) conn.Prune(i, j);
  }

  while (tag.kind == TAG_PLAIN && (Is(tag, "MATRIX") || Is(tag, "WEIGHTLIST"))) {
    if (Is(tag, "MATRIX"))
      ReadMatrix(tag, conn, !prunes);
    else
      ReadWeightList(tag, conn, !prunes);
    tag = Next(block);
  }
  tokens_.ExpectEnd(tag, in_);
}

// A fully connected block has every arc, each trainable: it can neither lose
// one nor freeze one, so a file that asks for that is refused.
void TNetworkBuilder::ReadMatrix(const Tag& opening, TBasicConnections& conn, bool fully) {
  std::vector<TMatrixItem> items;
  for (bool more = opening.more; more;) {
    const Tag item = NextItem();
    if (item.kind != TAG_PLAIN) Fail("Keyword expected in matrix parameter");
    if (Is(item, "WEIGHTS"))
      items.push_back(TMatrixItem::Weights);
    else if (Is(item, "TRAINABLEINFO"))
      items.push_back(TMatrixItem::TrainableInfo);
    else
      Fail("Unknown matrix attribute");
    if (items.size() > 9) Fail("Too many matrix items: at most 9");
    more = item.more;
  }

  const std::string block = opening.name;
  const int nFrom = net_->layers[conn.fromLayer]->numNeurons;
  const int nTo = net_->layers[conn.toLayer]->numNeurons;
  Tag tag = Next(block);
  for (int from = 0; from < nFrom; ++from) {
    for (int to = 0; to < nTo; ++to) {
      for (const TMatrixItem item : items) {
        if (tag.kind != TAG_TOKEN) Fail("Token Expected");
        const std::string& token = tag.name;
        if (item == TMatrixItem::Weights) {
          if (token == "-") {
            if (fully) Fail("A FullyConnected block has every arc: \"-\" cannot remove one");
            conn.Prune(from, to);
          } else {
            conn.UnPrune(from, to);
            *conn.GetWeightPtr(from, to) = Number(token);
          }
        } else if (strcasecmp(token.c_str(), "T") == 0) {
          conn.UnFreeze(from, to);
        } else if (strcasecmp(token.c_str(), "F") == 0) {
          if (fully) Fail("A FullyConnected block cannot freeze an arc");
          conn.Freeze(from, to);
        } else if (conn.IsValid(from, to)) {
          Fail("TrainableInfo " + token + " for an existing arc: T or F expected");
        }
        tag = Next(block);
      }
    }
  }
  tokens_.ExpectEnd(tag, in_);
}

void TNetworkBuilder::ReadWeightList(const Tag& opening, TBasicConnections& conn, bool fully) {
  const std::string block = opening.name;
  const int nFrom = net_->layers[conn.fromLayer]->numNeurons;
  const int nTo = net_->layers[conn.toLayer]->numNeurons;
  Tag tag = Next(block);
  while (tag.kind == TAG_PLAIN || tag.kind == TAG_VALUE) {
    long from = -1, to = -1;
    bool hasFrom = false, hasTo = false, trainable = true;
    double weight = 0.0;
    for (Tag item = tag;; item = NextItem()) {
      if (item.kind == TAG_VALUE) {
        if (Is(item, "FROM")) {
          from = Integer(item.value);
          hasFrom = true;
        } else if (Is(item, "TO")) {
          to = Integer(item.value);
          hasTo = true;
        } else if (Is(item, "WEIGHT")) {
          weight = Number(item.value);
        } else {
          Fail("Unknown keyword in weights list");
        }
      } else if (Is(item, "TRAINABLE")) {
        trainable = true;
      } else if (Is(item, "UNTRAINABLE")) {
        trainable = false;
      } else {
        std::cout << item.name << '\n' << std::flush;  // names the item the message does not
        Fail("Unknown keyword in weights list");
      }
      if (!item.more) break;
    }
    if (!hasFrom || !hasTo) Fail("Insufficient information in weights list");
    if (from < 0 || from >= nFrom)
      Fail("From " + Text(from) + " out of range: layer " + Text(conn.fromLayer) + " has " +
           Text(nFrom) + " neurons");
    if (to < 0 || to >= nTo)
      Fail("To " + Text(to) + " out of range: layer " + Text(conn.toLayer) + " has " +
           Text(nTo) + " neurons");
    if (fully && !trainable) Fail("A FullyConnected block cannot freeze an arc");
    const int f = static_cast<int>(from), t = static_cast<int>(to);
    conn.UnPrune(f, t);
    if (trainable)
      conn.UnFreeze(f, t);
    else
      conn.Freeze(f, t);
    *conn.GetWeightPtr(f, t) = weight;
    tag = Next(block);
  }
  tokens_.ExpectEnd(tag, in_);
}

}  // namespace

TBasicNetwork* TNetworkReader::Load(const char* fileName) {
  const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName);
  if (!in) throw TFileError("Error on File Open", nullptr);
  return Parse(*in);
}

TBasicNetwork* TNetworkReader::Parse(TBufferedReader& in) {
  return TNetworkBuilder(tokens_, in).Read();
}

namespace {

unsigned long long& NetworkBytes() {
  static unsigned long long limit = TNetworkReader::kMaxBytes;
  return limit;
}

}  // namespace

unsigned long long TNetworkReader::ByteLimit() { return NetworkBytes(); }

void TNetworkReader::LimitBytes(unsigned long long bytes) {
  NetworkBytes() = bytes < kMaxBytes ? bytes : kMaxBytes;
}

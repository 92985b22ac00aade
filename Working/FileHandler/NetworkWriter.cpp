#include "NetworkWriter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "StrCaseCmp.h"
#include "ReplacingFile.h"
#include "TextForm.h"

// The layout the writer produces, one tag per line unless shown otherwise
// (a blank line stands wherever the layout shows one):
//
//   [FormatVersion = 1.0]
//
//   [NeuralNetwork]
//   [NetworkType = Basic|Connected|Kohonen]
//
//   [NetworkInformation]  NumberOfLayers, InputLayer, OutputLayer,
//                         NumberOfInputs, NumberOfOutputs, BiasLayer*
//   [~NetworkInformation]
//
//   [Dimensions = d]      Kohonen only, after a blank line
//   [Dimension=j Size=s ] per dimension
//   [Topology=t Wrap=w Neighbourhood=n ]   a hexagonal or toroidal map only,
//                         Neighbourhood only when known; a rectangular flat
//                         map's file stays as it was before topologies
//   [~Dimensions]
//
//   per layer, after a blank line:
//   [Layer = k] [LayerType = y] [NumberOfNeurons = m]
//   [All ActivationFunction=f ]      when the neurons share a function
//   [All name=value ]                per parameter every neuron shares
//   [Neurons] [Neuron=i ...] [~Neurons]   what the neurons do not share
//   [~Layer]
//
//   per connected layer pair (source ascending, then destination), after a
//   blank line:
//   [ConnectionLayer] [LayerFrom = f] [LayerTo = t] [ConnectionType = c]
//   [Attributes Pruneable Freezable ] or [Attributes UnPrunable UnFreezable ]
//   [WeightList] [From=f To=t Weight=w (Un)Trainable ] ... [~WeightList]
//     or
//   [Matrix Weights (TrainableInfo) ] header comment, one line per source
//   neuron, [~Matrix]
//   [~ConnectionLayer]
//
//   (blank line) [~NeuralNetwork]

namespace {

constexpr int kPrecision = 15;  // decimals of parameters and weight-list weights
constexpr int kWeightField = 20;

// General notation, 15 significant digits, right-aligned in the column, as
// "%20.15g" prints it; a longer text ("-1.23456789012345e-308") is not cut.
void WriteMatrixWeight(std::ostream& out, double w) {
  char text[48];
  const char* end = FormatG15(text, text + sizeof text, w);
  const std::streamsize length = end - text;
  for (std::streamsize pad = kWeightField - length; pad > 0; --pad) out.put(' ');
  out.write(text, length);
}

std::string Padded(int width, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%*d", width, number);
  return text;
}

// "[All keyword=value ]" and its line end.
void WriteAll(FileTools& tools, std::ostream& out, const char* keyword, const char* value) {
  tools.OpenBracket(out, true);
  tools.WriteBlockStart(out, "All", false);
  tools.WriteString(out, keyword, value, false);
  tools.CloseBracket(out, true, true);
}

void WriteAllNumber(FileTools& tools, std::ostream& out, const char* keyword, double value) {
  tools.OpenBracket(out, true);
  tools.WriteBlockStart(out, "All", false);
  tools.WriteNumber(out, keyword, value, kPrecision, false);
  tools.CloseBracket(out, true, true);
}

void WriteInformation(FileTools& tools, std::ostream& out, TBasicNetwork& net) {
  tools.WriteBlockStart(out, "NetworkInformation", true);
  tools.WriteInteger(out, "NumberOfLayers", net.numLayers, true);
  tools.WriteInteger(out, "InputLayer", net.inLayer, true);
  tools.WriteInteger(out, "OutputLayer", net.outLayer, true);
  tools.WriteInteger(out, "NumberOfInputs", net.layers[net.inLayer]->numNeurons, true);
  tools.WriteInteger(out, "NumberOfOutputs", net.layers[net.outLayer]->numNeurons, true);
  for (int k = 0; k < net.numLayers; ++k) {
    TBasicLayer& layer = *net.layers[k];
    if (layer.GetActivationFunction() != ActBias || layer.numNeurons < 1) continue;
    // The format has room for one bias value per layer only.
    if (layer.numNeurons > 1) throw TFileError("Illegal number of bias nodes", &out);
    tools.WriteInteger(out, "BiasLayer", k, true);
  }
  tools.WriteBlockEnd(out, "NetworkInformation");
}

void WriteDimensions(FileTools& tools, std::ostream& out, const TKohonenNetwork& map) {
  tools.WriteNewLine(out);
  tools.WriteInteger(out, "Dimensions", map.numDimensions, true);
  std::vector<int> sizes(static_cast<std::size_t>(std::max(map.numDimensions, 0)));
  map.GetDimensions(sizes.data());
  for (int j = 0; j < map.numDimensions; ++j) {
    tools.OpenBracket(out, true);
    tools.WriteInteger(out, "Dimension", j, false);
    tools.WriteInteger(out, "Size", sizes[static_cast<std::size_t>(j)], false);
    tools.CloseBracket(out, true, true);
  }
  if (!map.topology.Plain()) {
    tools.OpenBracket(out, true);
    const bool hexagonal = map.topology.shape == TGridShape::Hexagonal;
    tools.WriteString(out, "Topology", hexagonal ? "Hexagonal" : "Rectangular", false);
    tools.WriteString(out, "Wrap", map.topology.toroidal ? "Toroidal" : "Flat", false);
    if (map.trainedWith != TKohonenNetwork::TTrainedWith::Unknown)
      tools.WriteString(out, "Neighbourhood",
                        map.trainedWith == TKohonenNetwork::TTrainedWith::Bubble ? "Bubble" : "Gaussian",
                        false);
    tools.CloseBracket(out, true, true);
  }
  tools.WriteBlockEnd(out, "Dimensions");
}

// The parameters of a layer with neurons, and the neurons block for what its
// neurons do not share. `layerFunction` is the layer's common function, or
// null when the neurons differ.
void WriteParameters(FileTools& tools, std::ostream& out, TBasicLayer& layer,
                     const TFnRegistry& registry, ActFunction layerFunction) {
  using tessel::strcasecmp;
  const int m = layer.numNeurons;
  TBasicNeuron* first = layer.GetNeuron(0);
  const int p = first->GetNumParameters();
  // One buffer per neuron, each at least p long, so a neuron of another class
  // with fewer parameters can neither overrun it nor count as sharing.
  std::vector<std::vector<double>> values(static_cast<std::size_t>(m));
  std::vector<bool> common(static_cast<std::size_t>(p), true);
  for (int i = 0; i < m; ++i) {
    TBasicNeuron* neuron = layer.GetNeuron(i);
    const int q = neuron->GetNumParameters();
    std::vector<double>& v = values[static_cast<std::size_t>(i)];
    v.assign(static_cast<std::size_t>(std::max(p, q)), 0.0);
    neuron->GetParameters(v.data());
    if (i == 0) continue;
    const std::vector<double>& v0 = values[0];
    for (int j = 0; j < p; ++j) {
      const auto sj = static_cast<std::size_t>(j);
      if (j >= q || v[sj] != v0[sj] ||
          strcasecmp(neuron->GetParameterName(j), first->GetParameterName(j)) != 0)
        common[sj] = false;
    }
  }

  bool allCommon = true;
  for (int j = 0; j < p; ++j) {
    if (common[static_cast<std::size_t>(j)])
      WriteAllNumber(tools, out, first->GetParameterName(j), values[0][static_cast<std::size_t>(j)]);
    else
      allCommon = false;
  }
  if (layerFunction != nullptr && allCommon) return;

  tools.WriteBlockStart(out, "Neurons", true);
  for (int i = 0; i < m; ++i) {
    TBasicNeuron* neuron = layer.GetNeuron(i);
    const int q = std::min(p, neuron->GetNumParameters());
    tools.OpenBracket(out, true);
    tools.WriteInteger(out, "Neuron", i, false);
    if (layerFunction == nullptr)
      tools.WriteString(out, "ActivationFunction",
                        registry.GetName(neuron->GetActivationFunction()), false);
    for (int j = 0; j < q; ++j) {
      const auto sj = static_cast<std::size_t>(j);
      if (!common[sj])
        tools.WriteNumber(out, neuron->GetParameterName(j),
                          values[static_cast<std::size_t>(i)][sj], kPrecision, false);
    }
    tools.CloseBracket(out, true, true);
  }
  tools.WriteBlockEnd(out, "Neurons");
}

void WriteLayer(FileTools& tools, std::ostream& out, TBasicNetwork& net, int k) {
  TBasicLayer& layer = *net.layers[k];
  tools.WriteNewLine(out);
  tools.WriteInteger(out, "Layer", k, true);
  tools.WriteString(out, "LayerType", layer.GetLayerType(), true);
  tools.WriteInteger(out, "NumberOfNeurons", layer.numNeurons, true);
  const ActFunction function = layer.GetActivationFunction();
  if (function != nullptr) WriteAll(tools, out, "ActivationFunction", net.registry->GetName(function));
  if (layer.numNeurons > 0) WriteParameters(tools, out, layer, *net.registry, function);
  tools.WriteBlockEnd(out, "Layer");
}

// A column is the weight right-aligned in 20 characters and a blank, in a
// pruneable block followed by the arc state and a blank. The header comment
// puts each destination number above the last digit of the weights, or above
// the arc states in a pruneable block.
void WriteMatrix(FileTools& tools, std::ostream& out, TBasicConnections& block, int nFrom,
                 int nTo, bool pruneable) {
  tools.OpenBracket(out, true);
  tools.WriteBlockStart(out, "Matrix", false);
  tools.WriteBlockStart(out, "Weights", false);
  if (pruneable) tools.WriteBlockStart(out, "TrainableInfo", false);
  tools.CloseBracket(out, true, true);

  out << "/* To->";
  for (int to = 0; to < nTo; ++to)
    out << Padded(to == 0 ? (pruneable ? 15 : 13) : (pruneable ? 23 : 21), to);
  out << "  From */";
  tools.WriteNewLine(out);

  for (int fr = 0; fr < nFrom; ++fr) {
    for (int to = 0; to < nTo; ++to) {
      const bool exists = block.IsValid(fr, to);
      if (exists)
        WriteMatrixWeight(out, *block.GetWeightPtr(fr, to));
      else
        out << std::string(kWeightField - 1, ' ') << '-';
      out << ' ';
      if (pruneable) out << (!exists ? "- " : block.IsTrainable(fr, to) ? "T " : "F ");
    }
    out << " /* " << fr << " */";
    tools.WriteNewLine(out);
  }
  tools.WriteBlockEnd(out, "Matrix");
}

void WriteBlock(FileTools& tools, std::ostream& out, TBasicNetwork& net, int from, int to) {
  using tessel::strcasecmp;
  TBasicConnections& block = *net.priv_conns_index[to][from];
  tools.WriteNewLine(out);
  tools.WriteBlockStart(out, "ConnectionLayer", true);
  tools.WriteInteger(out, "LayerFrom", from, true);
  tools.WriteInteger(out, "LayerTo", to, true);
  const char* type = block.GetConnectionsNType();
  tools.WriteString(out, "ConnectionType", type, true);
  const bool pruneable = strcasecmp(type, "FullyConnected") != 0;
  tools.OpenBracket(out, true);
  tools.WriteBlockStart(out, "Attributes", false);
  tools.WriteBlockStart(out, pruneable ? "Pruneable" : "UnPrunable", false);
  tools.WriteBlockStart(out, pruneable ? "Freezable" : "UnFreezable", false);
  tools.CloseBracket(out, true, true);

  const int nFrom = net.layers[from]->numNeurons;
  const int nTo = net.layers[to]->numNeurons;
  TIterateObjCount counter;
  block.ForEachArc(counter, FMaskExists);
  // A sparse block reads and writes far shorter as a list of its arcs.
  if (counter.count < 0.35 * nTo * nFrom) {
    tools.WriteBlockStart(out, "WeightList", true);
    TIterateObjSaveWeights saver(out, tools, pruneable, kPrecision);
    block.ForEachArc(saver, FMaskExists);
    tools.WriteBlockEnd(out, "WeightList");
  } else {
    WriteMatrix(tools, out, block, nFrom, nTo, pruneable);
  }
  tools.WriteBlockEnd(out, "ConnectionLayer");
}

}  // namespace

void TIterateObjCount::Visit() { ++count; }

void TIterateObjSaveWeights::Visit() {
  tools->OpenBracket(*stream, true);
  tools->WriteInteger(*stream, "From", fromNode, false);
  tools->WriteInteger(*stream, "To", toNode, false);
  tools->WriteNumber(*stream, "Weight", *weight, precision, false);
  if (trainableInfo) tools->WriteBlockStart(*stream, trainable ? "Trainable" : "UnTrainable", false);
  tools->CloseBracket(*stream, true, true);
}

void TNetworkWriter::Write(std::ostream& out, TBasicNetwork& network) {
  using tessel::strcasecmp;
  out.precision(15);
  tags_.WriteFormatVersion(out);
  tags_.WriteBlockStart(out, "NeuralNetwork", true);
  const char* type = network.GetNetworkType();
  tags_.WriteString(out, "NetworkType", type, true);
  tags_.WriteNewLine(out);
  WriteInformation(tags_, out, network);
  if (strcasecmp(type, "KOHONEN") == 0)
    if (const auto* map = dynamic_cast<const TKohonenNetwork*>(&network))
      WriteDimensions(tags_, out, *map);
  for (int k = 0; k < network.numLayers; ++k) WriteLayer(tags_, out, network, k);
  for (int from = 0; from < network.numLayers; ++from)
    for (int to = 0; to < network.numLayers; ++to)
      if (network.priv_conns_index[to][from]->IsConnected())
        WriteBlock(tags_, out, network, from, to);
  tags_.WriteNewLine(out);
  tags_.WriteBlockEnd(out, "NeuralNetwork");
}

void TNetworkWriter::Save(const char* fileName, TBasicNetwork& network) {
  // The network goes to a new file beside the target, which replaces the
  // target only once complete: any failure, the bias error included, leaves
  // the earlier file as it was and removes the new one.
  TReplacingFile file(fileName);
  // A caller that cannot tell a stored network from a lost one would go on
  // as if it had been saved.
  if (!file.Ok()) throw TFileError("Error on File Create", nullptr);
  Write(file.Stream(), network);
  if (!file.Commit()) throw TFileError("Error on File Write", nullptr);
}

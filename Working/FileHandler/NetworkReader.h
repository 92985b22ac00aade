#ifndef TESSEL_FILEHANDLER_NETWORKREADER_H
#define TESSEL_FILEHANDLER_NETWORKREADER_H

#include "BlockTokenizer.h"

class TBasicNetwork;

// Reads a network file (its grammar heads NetworkReader.cpp) into a new
// network of the class the file names: TBasicNetwork, TConnectedNetwork or
// TKohonenNetwork, owned by the caller.
//
// Every fault throws TFileError, and whatever was built is freed: "Error on
// File Open" for a file that cannot be opened, the format's own messages, and
// a message naming the value for what the network cannot hold: a layer,
// neuron, dimension or layer pair out of range, a layer number without a layer
// block or one given two blocks, a layer block without LayerType or
// NumberOfNeurons (or changing them once the layer exists), a parameter before
// the layer exists or unknown to its neurons, an unknown activation function,
// ten or more matrix items, a TrainableInfo token other than T and F for an
// existing arc, "-", "F" or "UnTrainable" in a FullyConnected block. A Kohonen
// map must have 3 layers, a grid of 1 to kMaxGridDimensions dimensions each
// with a Size whose cells are exactly layer 2's neurons, and a FullyConnected
// block from layer 1 to layer 2.
//
// Counts are checked before anything is allocated for them: at most kMaxLayers
// layers, and a network whose layers and weight blocks would take more than
// about ByteLimit() throws "Network too large".
//
// An unknown plain item in a weight list entry is also written to standard
// output, since the message does not name it.
class TNetworkReader {
 public:
  static constexpr int kMaxLayers = 256;
  static constexpr int kMaxGridDimensions = 64;
  static constexpr unsigned long long kMaxBytes = 512ULL << 20;
  // The bound on a network's size that the reader applies, kMaxBytes unless
  // lowered for the whole process. Fuzzing lowers it, so that a few bytes of
  // input cannot ask for a long allocation on every run.
  static unsigned long long ByteLimit();
  static void LimitBytes(unsigned long long bytes);

  // The tokenizer is not owned and must outlive the reader.
  explicit TNetworkReader(TBlockTokenizer& tokens) : tokens_(tokens) {}

  TBasicNetwork* Load(const char* fileName);
  // The same on an input already open; it is read up to its end.
  TBasicNetwork* Parse(TBufferedReader& in);

 private:
  TBlockTokenizer& tokens_;
};

#endif

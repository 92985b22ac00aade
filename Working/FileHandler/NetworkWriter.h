#ifndef TESSEL_FILEHANDLER_NETWORKWRITER_H
#define TESSEL_FILEHANDLER_NETWORKWRITER_H

#include <iosfwd>

#include "BasicNetwork.h"
#include "ParseTools.h"

// Writes a network file (its layout heads NetworkWriter.cpp). The layout is
// fixed to the character so that TNetworkReader builds an equal network from
// it: uniform layer settings as «[All ...]» tags, per-neuron settings in a
// «[Neurons]» block, and each weight block either as a matrix with aligned
// columns or, when fewer than 35 % of its possible arcs exist, as a weight
// list. Every layer of the network must be in place. The network is not
// changed, except that a layer may store the common function it finds.
//
// Tags are written through the tag writers of `tags`, which is not owned and
// must outlive the writer.
class TNetworkWriter {
 public:
  explicit TNetworkWriter(FileTools& tags) : tags_(tags) {}

  // A layer using the "bias" function with more than one neuron throws
  // TFileError "Illegal number of bias nodes" (its stream is `out`); what was
  // written before stays written. The stream is left at 15 significant digits.
  void Write(std::ostream& out, TBasicNetwork& network);
  // Writes the network into a new file beside `fileName` and puts it in the
  // target's place once complete (see TReplacingFile). A file that cannot be
  // created throws TFileError "Error on File Create"; one that cannot be
  // written in full or put in place, "Error on File Write". On either, and on
  // the bias error above, the earlier file stays as it was and no partial
  // one is left. A target that is not a regular file is written directly.
  void Save(const char* fileName, TBasicNetwork& network);

 private:
  FileTools& tags_;
};

// The visitors with which the writer walks a weight block. Both are local
// objects of the caller.

// Counts the arcs it is shown; `count` is not reset between walks.
class TIterateObjCount : public TIterateObj {
 public:
  int count = 0;
  void Visit() override;
};

// Writes one weight list entry per arc through `tools`, on a line of its own:
// «[From=f To=t Weight=w ]», with «Trainable » or «UnTrainable » before the
// "]" when `trainableInfo` is set. The weight has `precision` decimals. The
// stream and the tools are not owned and must outlive the walk.
class TIterateObjSaveWeights : public TIterateObj {
 public:
  std::ostream* stream;
  FileTools* tools;
  bool trainableInfo;
  int precision;

  TIterateObjSaveWeights(std::ostream& out, FileTools& writer, bool withTrainable, int digits)
      : stream(&out), tools(&writer), trainableInfo(withTrainable), precision(digits) {}
  void Visit() override;
};

#endif

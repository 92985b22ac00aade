#ifndef TESSEL_FILEHANDLER_NETWORKWRITER_H
#define TESSEL_FILEHANDLER_NETWORKWRITER_H

#include <iosfwd>

#include "BasicNetwork.h"
#include "ParseTools.h"

// The visitors with which the network file writer (FileTools::WriteNetwork)
// walks a weight block. Both are local objects of the caller.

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

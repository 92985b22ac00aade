#ifndef TESSEL_INTERCHANGE_DATASETSTREAM_H
#define TESSEL_INTERCHANGE_DATASETSTREAM_H

// The system's own data set files (map files are data sets too) as a row
// source and as the target of one, both in chunks of kChunkRows rows, so a
// conversion holds one chunk whatever the file's length.

#include <memory>
#include <string>

#include "Data.h"
#include "RowSource.h"

constexpr int kChunkRows = 4096;

// The first table of a data set file: its inputs and, when it keeps labels,
// every row's label list. A table with output columns is refused: no other
// format could carry them. Faults of the file come as TInterchangeError with
// the line (counted from the file's start); the reader's byte offset is an
// int, so files beyond 2 GiB are refused.
class TDataSetSource : public TRowSource {
 public:
  explicit TDataSetSource(std::string fileName);
  int Inputs() const override { return inputs_; }
  bool Labelled() const override { return labelled_; }
  bool Next(TRow& row) override;
  void Rewind() override;

 private:
  void ReadChunk();

  std::string fileName_;
  int inputs_ = 0;
  bool labelled_ = false;
  long rows_ = 0;
  long long rowsStart_ = 0;  // the byte after the «[Data]» tag
  int offset_ = 0;
  long next_ = 0;     // rows handed out
  int slot_ = 0;      // next row of chunk_
  std::unique_ptr<Data> chunk_;
};

// Writes the rows of `source` as a data set file of one table at `fileName`,
// byte for byte as SaveDataSets writes the same table: the rows are counted
// in a first pass (the header needs the count), then written chunk by chunk.
// A labelled source gives "ExpectedOutputs = Labels". Throws
// TInterchangeError for a fault in the source or a file that cannot be
// written ("cannot write the file"); the file may then be partial, so callers
// write to a TReplacingFile.
void WriteDataSetFile(TRowSource& source, const std::string& fileName);

#endif

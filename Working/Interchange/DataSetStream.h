#ifndef TESSEL_INTERCHANGE_DATASETSTREAM_H
#define TESSEL_INTERCHANGE_DATASETSTREAM_H

// The system's own data set files (map files are data sets too) as a row
// source and as the target of one, both in chunks of kChunkRows rows, so a
// conversion holds one chunk whatever the file's length.

#include <memory>
#include <string>

#include "Data.h"
#include "DataSetRows.h"
#include "RowSource.h"

constexpr int kChunkRows = 4096;

// The first table of a data set file: its inputs and, when it keeps labels,
// every row's label list, read a block at a time. A table with output
// columns is refused: no other format could carry them. Faults of the file
// come as TInterchangeError with the line the data set reader gives.
class TDataSetSource : public TRowSource {
 public:
  explicit TDataSetSource(std::string fileName);
  int Inputs() const override { return rows_->Inputs(); }
  bool Labelled() const override { return rows_->Labels1(); }
  bool Next(TRow& row) override;
  void Rewind() override;

 private:
  std::string fileName_;
  std::unique_ptr<TDataSetRows> rows_;
  TDataSetRows::TBlock block_;
  int slot_ = 0;  // next row of block_
  int headerLine_ = 0;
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

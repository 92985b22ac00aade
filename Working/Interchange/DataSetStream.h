#ifndef TESSEL_INTERCHANGE_DATASETSTREAM_H
#define TESSEL_INTERCHANGE_DATASETSTREAM_H

// The system's own data set files (map files are data sets too) as a row
// source and as the target of one, both in chunks of kChunkRows rows, so a
// conversion holds one chunk whatever the file's length.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Data.h"
#include "DataSetRows.h"
#include "RowSource.h"

constexpr int kChunkRows = 4096;

// The first table of a data set file: its inputs and, when it keeps labels,
// every row's label list, read a block at a time on `threads` threads. A
// table with output columns or a second table is refused (no other format
// could carry them) unless `dropOutputs`, which leaves them out; a file
// without a first table then has no inputs. Faults of the file come as
// TInterchangeError with the line the data set reader gives.
class TDataSetSource : public TRowSource {
 public:
  explicit TDataSetSource(std::string fileName, int threads = 1, bool dropOutputs = false);
  int Inputs() const override { return rows_->Table1() ? rows_->Inputs() : 0; }
  bool Labelled() const override { return rows_->Labels1(); }
  // Whether the header gives a first table (inputs, outputs or labels).
  bool Table1() const { return rows_->Table1(); }
  bool Next(TRow& row) override;
  void Rewind() override;
  // Block by block, without a row's copy on the way.
  long long TakeInputs(std::vector<double>& values, long long limit) override;
  int TakeRows(TRowChunk& chunk, int limit, bool labels) override;

 private:
  std::string fileName_;
  int threads_;
  std::unique_ptr<TDataSetRows> rows_;
  TDataSetRows::TBlock block_;
  int slot_ = 0;  // next row of block_
  int headerLine_ = 0;
};

// Writes the rows of `source` to `out` as a data set file of one table, in
// one pass through the data set writer: byte for byte as SaveDataSets writes
// the same table. The rows are counted first (the header needs the count;
// the source is read twice, the output once), then written chunk by chunk.
// A labelled source gives "ExpectedOutputs = Labels". Throws
// TInterchangeError for a fault in the source or an output that cannot be
// written ("cannot write the file"); the output may then be partial, so
// callers write to a TReplacingFile.
void WriteDataSetFile(TRowSource& source, std::ostream& out);
// The same into the file `fileName`, created or truncated.
void WriteDataSetFile(TRowSource& source, const std::string& fileName);

#endif

#include "DataSetStream.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "Filer.h"

namespace {

// The newlines in the `length` bytes from `start`: read again only when a
// chunk fails, to turn its line into the file's line.
long long NewlinesIn(const std::string& fileName, long long start, long long length) {
  const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName.c_str());
  if (!in) return 0;
  in->Seek(start);
  long long lines = 0;
  for (long long i = 0; i < length; ++i) {
    const int c = in->Get();
    if (c == EOF) break;
    if (c == '\n') ++lines;
  }
  return lines;
}

}  // namespace

TDataSetSource::TDataSetSource(std::string fileName) : fileName_(std::move(fileName)) {
  const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName_.c_str());
  if (!in) ThrowInterchange("cannot open the file");
  if (in->Size() > INT_MAX) ThrowInterchange("a data set file beyond 2 GiB cannot be read in chunks");
  long inputs = 0, expected = 0, generated = 0, errors = 0;
  Tag tag;
  try {
    FileTools tools;
    tools.ExpectBlockStart(tools.ReadTag(nullptr, *in, false), *in, "DATASET");
    if (tools.ReadDataSetHeader(*in, inputs, expected, generated, errors, rows_, tag) != SUCCESS)
      ThrowInterchange("not a data set header", in->Line());
  } catch (const FileTools::Error& e) {
    ThrowInterchange(e.message, e.line);
  }
  if (rows_ < 0) ThrowInterchange("[Rows = <integer>] expected", in->Line());
  if (inputs > INT_MAX || rows_ > INT_MAX) ThrowInterchange("Rows out of range", in->Line());
  if (expected > 0 || generated != 0)
    ThrowInterchange("a data set with output columns or a second table cannot be converted", in->Line());
  inputs_ = static_cast<int>(inputs);
  labelled_ = expected < 0;
  // The header reader stops after the «[Data]» tag, where the rows begin.
  rowsStart_ = in->Tell();
  Rewind();
}

void TDataSetSource::Rewind() {
  offset_ = 0;
  next_ = 0;
  slot_ = 0;
  chunk_.reset();
}

void TDataSetSource::ReadChunk() {
  const int count = static_cast<int>(std::min<long>(kChunkRows, rows_ - next_));
  Data* first = nullptr;
  chunk_.reset();
  try {
    const int status = FileTools().ReadDataSetChunk(fileName_.c_str(), offset_, count, &first);
    chunk_.reset(first);
    if (status != SUCCESS) ThrowInterchange("cannot read the rows");
  } catch (const FileTools::Error& e) {
    delete first;
    // The chunk reader counts its lines on from the «[Data]» tag's, as if
    // the rows before the chunk were not there.
    ThrowInterchange(e.message, e.line + NewlinesIn(fileName_, rowsStart_, offset_));
  } catch (const TException& e) {
    delete first;
    ThrowInterchange(e.message.value_or("table error"));
  }
  if (!chunk_ || chunk_->GetNumInputs() != inputs_) ThrowInterchange("the rows do not match the header");
  slot_ = 0;
}

bool TDataSetSource::Next(TRow& row) {
  if (next_ >= rows_) return false;
  if (!chunk_ || slot_ >= chunk_->GetNumRows()) ReadChunk();
  row.values.resize(static_cast<std::size_t>(inputs_));
  chunk_->GetInputRow(slot_, row.values.data());
  const TLabelList* list = nullptr;
  chunk_->GetLabels(slot_, list);
  row.labels = list != nullptr ? *list : TLabelList();
  ++slot_;
  ++next_;
  return true;
}

void WriteDataSetFile(TRowSource& source, const std::string& fileName) {
  const int rows = CountRows(source);
  const int inputs = source.Inputs();
  const bool labelled = source.Labelled();
  FileTools tools;
  const char* name = fileName.c_str();
  if (tools.WriteDataSetHeader(name, inputs, labelled ? -1 : 0, 0, 0, rows) != SUCCESS)
    ThrowInterchange("cannot write the file");
  TRow row;
  for (int done = 0; done < rows;) {
    const int count = std::min(kChunkRows, rows - done);
    Data chunk(count, inputs, 0, labelled);
    for (int i = 0; i < count; ++i) {
      if (!source.Next(row)) ThrowInterchange("the input changed while it was read");
      chunk.AppendRow(row.values.data(), nullptr, &row.labels);
    }
    if (tools.WriteDataRows(name, &chunk, nullptr) != SUCCESS) ThrowInterchange("cannot write the file");
    done += count;
  }
  if (tools.WriteDataSetTrailer(name) != SUCCESS) ThrowInterchange("cannot write the file");
}

#include "DataSetStream.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "DataSetWriter.h"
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

// Rows on their way from a source to a data set file.
struct TRowBlock {
  int inputs = 0;
  int rows = 0;
  std::vector<double> values;
  std::vector<TLabelList> labels;
  std::string text;

  void Clear(int width) {
    inputs = width;
    rows = 0;
    values.clear();
  }
  void Add(TRow& row, bool labelled) {
    values.insert(values.end(), row.values.begin(), row.values.end());
    if (labelled) {
      if (labels.size() <= static_cast<std::size_t>(rows))
        labels.resize(static_cast<std::size_t>(rows) + 1);
      labels[static_cast<std::size_t>(rows)] = std::move(row.labels);
    }
    ++rows;
  }
  // Appends the rows to `out` as the table writer formats them.
  void Write(std::FILE* out, bool labelled) {
    text.clear();
    for (int i = 0; i < rows; ++i)
      TDataSetWriter::AppendRow(text, values.data() + static_cast<std::size_t>(i) * inputs, inputs,
                                labelled ? &labels[static_cast<std::size_t>(i)] : nullptr);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
      ThrowInterchange("cannot write the file");
  }
};

}  // namespace

TDataSetSource::TDataSetSource(std::string fileName) : fileName_(std::move(fileName)) {
  const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName_.c_str());
  if (!in) ThrowInterchange("cannot open the file");
  if (in->Size() > INT_MAX)
    ThrowInterchange("a data set file beyond 2 GiB cannot be read in chunks");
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
    ThrowInterchange("a data set with output columns or a second table cannot be converted",
                     in->Line());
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
  if (!chunk_ || chunk_->GetNumInputs() != inputs_)
    ThrowInterchange("the rows do not match the header");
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
  {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(name, "ab"), std::fclose);
    if (!out) ThrowInterchange("cannot write the file");
    // Reading a block of rows and formatting the one before run side by
    // side: each takes about half the time. Blocks are written in order, so
    // the bytes are those of one thread.
    std::array<TRowBlock, 2> blocks;
    std::future<void> writing;
    TRow row;
    for (int done = 0, b = 0; done < rows; b ^= 1) {
      TRowBlock& block = blocks[static_cast<std::size_t>(b)];
      block.Clear(inputs);
      for (; done < rows && block.rows < kChunkRows; ++done) {
        if (!source.Next(row)) ThrowInterchange("the input changed while it was read");
        block.Add(row, labelled);
      }
      if (writing.valid()) writing.get();  // rethrows the writer's fault
      writing = std::async(std::launch::async,
                           [&block, &out, labelled] { block.Write(out.get(), labelled); });
    }
    if (writing.valid()) writing.get();
    if (source.Next(row)) ThrowInterchange("the input changed while it was read");
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
      ThrowInterchange("cannot write the file");
  }
  if (tools.WriteDataSetTrailer(name) != SUCCESS) ThrowInterchange("cannot write the file");
}

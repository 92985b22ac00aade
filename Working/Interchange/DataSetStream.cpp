/*
 * Reads data set files as rows and writes rows as data set files, a block at a time. On the
 * reading side, Rewind opens the file, and Next, TakeInputs and TakeRows all draw on the same
 * current block and slot, so each goes on where the last one stopped. On the writing side, the
 * rows are counted for the header, then two blocks take turns: one is filled while a task formats
 * and writes the other.
 */
#include "DataSetStream.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "DataSetRows.h"
#include "DataSetWriter.h"
#include "Filer.h"
#include "WorkerPool.h"

namespace {

// Rows on their way from a source to a data set file.
struct TRowBlock {
  int inputs = 0;
  int rows = 0;
  std::vector<double> values;
  // Grows but is not shrunk by Clear, so entries from `rows` on may be left from an earlier block.
  std::vector<TLabelList> labels;
  std::string text;

  void Clear(int width) {
    inputs = width;
    rows = 0;
    values.clear();
  }
  // Takes the labels out of `row` by moving them, while the values are copied. The row must have
  // `inputs` values, since Write finds row i at i * inputs.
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
  void Write(std::ostream& out, bool labelled) {
    text.clear();
    for (int i = 0; i < rows; ++i)
      TDataSetWriter::AppendRow(text, values.data() + static_cast<std::size_t>(i) * inputs, inputs,
                                labelled ? &labels[static_cast<std::size_t>(i)] : nullptr);
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())))
      ThrowInterchange("cannot write the file");
  }
};

}  // namespace

TDataSetSource::TDataSetSource(std::string fileName, int threads, bool dropOutputs)
    : fileName_(std::move(fileName)), threads_(threads) {
  // Opens the file, so rows_ is set before the check below and before Inputs() or Labelled() can
  // use it.
  Rewind();
  if (!dropOutputs && (!rows_->Table1() || rows_->ExpectedOutputs() > 0 || rows_->Table2()))
    ThrowInterchange("a data set with output columns or a second table cannot be converted",
                     headerLine_);
}

void TDataSetSource::Rewind() {
  // Drops what is left of the old block; otherwise the new pass would begin with rows of the
  // previous one.
  block_ = TDataSetRows::TBlock();
  slot_ = 0;
  try {
    rows_ = TDataSetRows::Open(fileName_.c_str(), threads_);
  } catch (const FileTools::Error& e) {
    ThrowInterchange(e.message, e.line);
  }
  if (!rows_) ThrowInterchange("cannot open the file");
  headerLine_ = rows_->DataLine();
}

bool TDataSetSource::Next(TRow& row) {
  if (slot_ >= block_.rows) {
    try {
      if (!rows_->Next(block_)) return false;
    } catch (const FileTools::Error& e) {
      ThrowInterchange(e.message, e.line);
    }
    slot_ = 0;
  }
  const int inputs = Inputs();
  // Rows lie Width() numbers apart, which can be more than the inputs when outputs are left out.
  // With a width of 5 and 3 inputs, row 2 starts at number 10 and gives 10 to 12.
  const double* values = block_.numbers.data() + static_cast<std::size_t>(slot_) * rows_->Width();
  row.values.assign(values, values + inputs);
  row.labels = Labelled() ? block_.labels1.List(slot_) : TLabelList();
  ++slot_;
  return true;
}

// Appends to `values` and stops at limit + 1 rows, not at `limit`. With a limit of 10, a result of
// 11 tells the caller that the file holds more than 10.
long long TDataSetSource::TakeInputs(std::vector<double>& values, long long limit) {
  const int inputs = Inputs();
  const std::size_t width = static_cast<std::size_t>(rows_->Width());
  long long taken = 0;
  try {
    for (;;) {
      for (; slot_ < block_.rows && taken <= limit; ++slot_, ++taken) {
        const double* row = block_.numbers.data() + static_cast<std::size_t>(slot_) * width;
        values.insert(values.end(), row, row + inputs);
      }
      if (taken > limit || !rows_->Next(block_)) return taken;
      slot_ = 0;
    }
  } catch (const FileTools::Error& e) {
    ThrowInterchange(e.message, e.line);
  }
}

int TDataSetSource::TakeRows(TRowChunk& chunk, int limit, bool labels) {
  const int inputs = Inputs();
  const std::size_t width = static_cast<std::size_t>(rows_->Width());
  labels = labels && Labelled();
  chunk.inputs = inputs;
  chunk.rows = 0;
  chunk.values.clear();
  try {
    while (chunk.rows < limit) {
      if (slot_ >= block_.rows) {
        if (!rows_->Next(block_)) break;
        slot_ = 0;
      }
      // Takes what both the chunk and the block allow. With a limit of 4096, 3000 rows in the
      // chunk and 2000 left in the block, it takes 1096, and the other 904 wait for the next call.
      const int take = std::min(limit - chunk.rows, block_.rows - slot_);
      if (width == static_cast<std::size_t>(inputs)) {
        const double* from = block_.numbers.data() + static_cast<std::size_t>(slot_) * width;
        chunk.values.insert(chunk.values.end(), from, from + static_cast<std::size_t>(take) * width);
      } else {
        for (int i = 0; i < take; ++i) {
          const double* row = block_.numbers.data() + static_cast<std::size_t>(slot_ + i) * width;
          chunk.values.insert(chunk.values.end(), row, row + inputs);
        }
      }
      if (labels) {
        // The list is only enlarged, so entries past chunk.rows may be old ones.
        chunk.labels.resize(std::max(chunk.labels.size(), static_cast<std::size_t>(chunk.rows + take)));
        for (int i = 0; i < take; ++i)
          chunk.labels[static_cast<std::size_t>(chunk.rows + i)] = block_.labels1.List(slot_ + i);
      }
      chunk.rows += take;
      slot_ += take;
    }
  } catch (const FileTools::Error& e) {
    ThrowInterchange(e.message, e.line);
  }
  return chunk.rows;
}

void WriteDataSetFile(TRowSource& source, std::ostream& out) {
  const int rows = CountRows(source);
  const int inputs = source.Inputs();
  const bool labelled = source.Labelled();
  FileTools tools;
  TDataSetWriter writer(tools);
  writer.WriteHeader(out, inputs, labelled ? -1 : 0, 0, 0, rows);
  if (!out) ThrowInterchange("cannot write the file");
  {
    // Reading a block of rows and formatting the one before run side by
    // side: each takes about half the time. Blocks are written in order, so
    // the bytes are those of one thread. The writer is declared after what
    // its task uses, so that it is done before they go; where it has no
    // thread, each block is written here as it is handed over.
    std::array<TRowBlock, 2> blocks;
    TTaskThreads writerThread(1);
    std::future<void> writing;
    TRow row;
    for (int done = 0, b = 0; done < rows; b ^= 1) {
      TRowBlock& block = blocks[static_cast<std::size_t>(b)];
      block.Clear(inputs);
      for (; done < rows && block.rows < kChunkRows; ++done) {
        // The header already states the count, so a source that now gives fewer rows is an error;
        // the Next after the loop catches one that gives more.
        if (!source.Next(row)) ThrowInterchange("the input changed while it was read");
        block.Add(row, labelled);
      }
      // At most one block is being written at a time. Waiting here also means that the other
      // block, which the next round refills, is finished with.
      if (writing.valid()) writing.get();  // rethrows the writer's fault
      writing = writerThread.Submit([&block, &out, labelled] { block.Write(out, labelled); });
    }
    // The last block must be out before the trailer. With no rows there was no task, and the
    // future is not valid.
    if (writing.valid()) writing.get();
    if (source.Next(row)) ThrowInterchange("the input changed while it was read");
  }
  writer.WriteTrailer(out);
  if (!out.flush()) ThrowInterchange("cannot write the file");
}

void WriteDataSetFile(TRowSource& source, const std::string& fileName) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) ThrowInterchange("cannot write the file");
  WriteDataSetFile(source, out);
  // Closing writes out what is still buffered and can fail. The destructor would hide that, so the
  // stream is closed and checked here.
  out.close();
  if (!out) ThrowInterchange("cannot write the file");
}

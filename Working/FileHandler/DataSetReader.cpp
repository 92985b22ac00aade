#include "DataSetReader.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Assertion.h"
#include "KQML.h"
#include "StrCaseCmp.h"
#include "TextForm.h"
#include "WorkerPool.h"

// A data set file, in the block syntax of BlockTokenizer.cpp:
//
//   file    = "[DataSet]" header "[Data]" row* "[~Data]" "[~DataSet]" <end>
//   header  = valued tags, one per bracket: [Inputs = n] [ExpectedOutputs = n|Labels]
//             [GeneratedOutputs = n|Labels] [Error = n], each at most once and in
//             this order, any left out; [Rows = n] anywhere among them, the last
//             one counting
//   row     = Inputs numbers, ExpectedOutputs numbers, GeneratedOutputs numbers,
//             Error numbers, then the first table's label list (ExpectedOutputs =
//             Labels), then the second table's (GeneratedOutputs = Labels)
//   list    = "[" label* "]"          label = word | word "=" number
//
// Line breaks carry no meaning; the writer puts one row on a line. A label
// list stands after every number of its row, while the writer puts a list in
// the place of the columns it replaces; the two orders differ only when a list
// comes before number columns of the other table, so such layouts are refused
// by both the readers and the writer instead of being read back scrambled.
//
// The rows are the hot path (millions of rows in a label file): numbers are
// scanned straight out of the reader's buffer and converted with from_chars,
// and written with to_chars (DataSetWriter.cpp), both exact like strtod and
// "%.15g".

namespace {

// The columns and label lists of a row.
struct TRowLayout {
  int inputs = 0;
  int expected = 0;   // numbers of the first table's outputs (0 with labels)
  int generated = 0;  // numbers of the second table's inputs (0 with labels)
  int errors = 0;
  bool labels1 = false;
  bool labels2 = false;
  bool table1 = false;
  bool table2 = false;
  int rows = 0;

  long long MinimumRowBytes() const {
    return static_cast<long long>(inputs) + expected + generated + errors + 2LL * labels1 +
           2LL * labels2;
  }
};

// A row needs at least MinimumRowBytes(), one byte per number and two per
// label list ("[]"), so `rows` rows cannot fit into fewer bytes than that.
// Checked right after the header, so that a file too short for its rows is
// refused before a single row is read. An input of unknown size (a pipe)
// always passes; what bounds memory there, and everywhere, is that the
// tables grow with the rows read (MakeRoom).
bool RowsFit(long long rows, long long perRow, long long available) {
  return perRow == 0 || rows <= std::max(available, 0LL) / perRow;
}

// ---- Reading ---------------------------------------------------------------

int ReadHeaderTags(TBlockTokenizer& tokens, TBufferedReader& in, long& inputs,
                   long& expectedOutputs, long& generatedOutputs, long& errors, long& rows,
                   Tag& tag) {
  using tessel::strcasecmp;
  inputs = expectedOutputs = generatedOutputs = errors = 0;
  rows = -1;
  tag = tokens.ReadTag(nullptr, in, false);
  int stage = 0;
  while (tag.kind == TAG_VALUE) {
    if (tag.more) return BAD_HEADER;
    // The value is converted before the keyword is looked at.
    const long n =
        strcasecmp(tag.value.c_str(), "LABELS") == 0 ? -1 : tokens.ParseInteger(in, tag.value);
    const char* keyword = tag.name.c_str();
    if (strcasecmp(keyword, "INPUTS") == 0 && stage < 1) {
      if (n < 0) tokens.ThrowAt(in, "No labels in inputs");
      inputs = n;
      stage = 1;
    } else if (strcasecmp(keyword, "EXPECTEDOUTPUTS") == 0 && stage < 2) {
      expectedOutputs = n;
      stage = 2;
    } else if (strcasecmp(keyword, "GENERATEDOUTPUTS") == 0 && stage < 3) {
      generatedOutputs = n;
      stage = 3;
    } else if (strcasecmp(keyword, "ERROR") == 0 && stage < 4) {
      if (n < 0) tokens.ThrowAt(in, "No labels in inputs");
      errors = n;
      stage = 4;
    } else if (strcasecmp(keyword, "ROWS") == 0) {
      if (n < 0) tokens.ThrowAt(in, "No labels in inputs");
      rows = n;
    } else {
      return BAD_HEADER;  // unknown, out of order or repeated
    }
    tag = tokens.ReadTag(nullptr, in, false);
  }
  return SUCCESS;
}

// Everything up to and including the «[Data]» tag, and the layout of the rows
// that follow. A header that cannot be read into tables throws here, before a
// single table is made.
TRowLayout ReadDataStart(TBlockTokenizer& tokens, TBufferedReader& in, std::string& dataSetBlock,
                         std::string& dataBlock) {
  dataSetBlock = tokens.ExpectBlockStart(tokens.ReadTag(nullptr, in, false), in, "DATASET");
  long inputs, expected, generated, errors, rows;
  Tag tag;
  // A header that the header reader rejects leaves the offending tag, which
  // then is not the expected «[Data]».
  ReadHeaderTags(tokens, in, inputs, expected, generated, errors, rows, tag);
  dataBlock = tokens.ExpectBlockStart(tag, in, "DATA");

  if (rows < 0) tokens.ThrowAt(in, "[Rows = <integer>] expected");
  const struct {
    long value;
    const char* message;
  } counts[] = {{rows, "Rows out of range"},
                {inputs, "Inputs out of range"},
                {expected, "ExpectedOutputs out of range"},
                {generated, "GeneratedOutputs out of range"},
                {errors, "Error out of range"}};
  for (const auto& count : counts)
    if (count.value > INT_MAX) tokens.ThrowAt(in, count.message);

  TRowLayout layout;
  layout.rows = static_cast<int>(rows);
  layout.inputs = static_cast<int>(inputs);
  layout.labels1 = expected == -1;
  layout.expected = expected > 0 ? static_cast<int>(expected) : 0;  // other negatives: none
  layout.labels2 = generated == -1;
  layout.generated = generated > 0 ? static_cast<int>(generated) : 0;
  layout.errors = static_cast<int>(errors);
  layout.table1 = layout.inputs != 0 || layout.expected != 0 || layout.labels1;
  layout.table2 = layout.generated != 0 || layout.errors != 0 || layout.labels2;
  if (ListBeforeNumbers(layout.labels1, layout.labels2, layout.generated, layout.errors))
    tokens.ThrowAt(in, "Label lists must follow all number columns");
  return layout;
}

// The usual item of a label list, a word without a weight followed by
// separators and then "]" or the next word, taken where it lies in the
// reader's buffer: what is consumed, and the label, are what the tag reader
// gives, without the copies of its token and tag. False, consuming nothing,
// for anything else (a weight, a comment, a special byte, the buffer's end).
template <class Add>
bool ReadPlainItem(TBufferedReader& in, Add& add, bool& more) {
  const std::string_view rest = in.Buffered();
  std::size_t word = 0;
  while (word < rest.size() && ClassOf(rest[word]) == kWord) ++word;
  if (word == 0 || word > TBlockTokenizer::kBufferSize) return false;
  std::size_t next = word;
  while (next < rest.size() && IsSeparator(rest[next])) ++next;
  if (next == rest.size()) return false;
  const char after = rest[next];
  if (after != ']' && ClassOf(after) != kWord) return false;
  add(rest.substr(0, word), 1.0);  // before the skips below move the buffer's view
  in.Skip(word);
  for (std::size_t i = word; i < next; ++i) in.Get();  // separators may hold line ends
  more = after != ']';
  if (!more) in.Get();
  return true;
}

// The list is read raw up to its "[": a comment may stand before it, but
// nothing else. A "[" right before a "~" opens a list too, so that a first
// label such as "~x" reads back as written. Then each label goes to
// `add(name, weight)` in file order; false for the empty list "[]".
template <class Add>
void ReadListItems(TBlockTokenizer& tokens, TBufferedReader& in, Add add) {
  int c;
  for (;;) {
    c = in.Get();
    if (c == EOF) tokens.ThrowAt(in, "Unexpected end of file");
    if (c == '/') {
      const int d = in.Get();
      if (d == '*') {
        tokens.SkipComment(in);
        continue;
      }
      if (d != EOF) in.Unget();
      break;
    }
    if (!IsSeparator(c)) break;
  }
  if (c != '[') tokens.ThrowAt(in, "Label list expected");
  c = SkipSeparators(in);
  if (c == EOF) tokens.ThrowAt(in, "Unexpected end of file");
  if (c == ']') return;
  in.Unget();
  for (;;) {
    bool more = false;
    if (ReadPlainItem(in, add, more)) {
      if (!more) break;
      continue;
    }
    // Inside mode: the end of the input throws, as the bracket is open.
    Tag tag = tokens.ReadTag(nullptr, in, true);
    const double weight = tag.kind == TAG_VALUE ? tokens.ParseNumber(in, tag.value) : 1.0;
    add(tag.name, weight);
    if (!tag.more) break;
  }
}

// The list AddLabel would build (each text once, in order of first
// appearance, weights summed in file order), but with an index once it grows
// long: AddLabel scans the list and grows it by one for every new text, which
// makes a list of many distinct labels take time quadratic in its length.
// The usual list of a label or two is scanned, which is faster than building
// an index for every row. `text(i)` is the i-th label's text so far.
class TListIndex {
 public:
  static constexpr std::size_t kScanned = 16;

  // Before each list.
  void Reset() {
    if (!position_.empty()) position_.clear();
  }

  template <class Text>
  std::size_t Find(std::string_view name, std::size_t count, Text text) {
    if (count <= kScanned) {
      for (std::size_t i = 0; i < count; ++i)
        if (text(i) == name) return i;
      return count;
    }
    for (std::size_t i = position_.size(); i < count; ++i)
      position_.emplace(std::string(text(i)), i);
    const auto found = position_.find(std::string(name));
    return found == position_.end() ? count : found->second;
  }

 private:
  std::unordered_map<std::string, std::size_t> position_;  // of every label, past kScanned
};

TLabelList ReadList(TBlockTokenizer& tokens, TBufferedReader& in) {
  std::vector<TLabel> labels;
  TListIndex index;
  ReadListItems(tokens, in, [&](std::string_view name, double weight) {
    const std::size_t at = index.Find(
        name, labels.size(), [&](std::size_t i) -> const std::string& { return *labels[i].text; });
    if (at == labels.size())
      labels.emplace_back(std::string(name), weight);
    else
      labels[at].weight += weight;
  });
  return TLabelList(std::move(labels));
}

// The same list appended to `labels` as the row after its last one.
void ReadListInto(TBlockTokenizer& tokens, TBufferedReader& in, TDataSetRows::TLabels& labels,
                  TListIndex& index) {
  const std::size_t first = labels.entries.size();
  index.Reset();
  ReadListItems(tokens, in, [&](std::string_view name, double weight) {
    const std::size_t count = labels.entries.size() - first;
    const std::size_t at =
        index.Find(name, count, [&](std::size_t i) { return labels.Text(first + i); });
    if (at == count) {
      labels.entries.push_back({labels.texts.size(), name.size(), weight});
      labels.texts += name;
    } else {
      labels.entries[first + at].weight += weight;
    }
  });
  labels.rowStarts.push_back(labels.entries.size());
}

// One number of a row. A word is converted on the spot; anything else goes
// through the tag reader, which skips a version mark, ends the block on its
// end tag, and leaves ReadNumberToken to refuse what is not a number.
double ReadRowNumber(TBlockTokenizer& tokens, const char* blockdef, TBufferedReader& in) {
  // A short plain decimal that lies whole in the reader's buffer is
  // converted where it lies, without the copy of a token: what is consumed,
  // and the value, are what the token's way below gives.
  // The number is converted as it is found, and the rest of its word (if
  // any) is passed over after it, in one pass over its bytes.
  std::string_view rest = in.Buffered();
  if (rest.empty() || ClassOf(rest[0]) != kWord) {
    const int c = SkipSeparators(in);
    if (c != EOF) in.Unget();
    rest = c != EOF && ClassOf(c) == kWord ? in.Buffered() : std::string_view();
  }
  double value = 0.0;
  std::size_t k = rest.empty() ? 0 : TBlockTokenizer::ParsePlainPrefix(rest, value);
  if (k != 0) {
    while (k < rest.size() && ClassOf(rest[k]) == kWord) ++k;
    if (k < rest.size() && k <= TBlockTokenizer::kBufferSize) {
      in.Skip(k);
      // A separator that ends the word is consumed, a special byte is not.
      if (IsSeparator(rest[k])) in.Get();
      return value;
    }
  }
  const std::string_view s = tokens.ScanToken(in);
  if (!s.empty() && !IsSpecial(s[0])) return tokens.ParseNumber(in, s);
  const Tag tag = tokens.ReadTagFrom(s, blockdef, in, false);
  return tokens.ReadNumberToken(tag, in);
}

// A table gets its slots as the rows arrive, doubling, so that it never holds
// more than twice the rows read, and once every row is read it has exactly
// `count`: a header that promises rows the input does not hold costs nothing.
void MakeRoom(Data* table, int count) {
  if (table == nullptr || table->GetNumDataRows() < table->GetNumRows()) return;
  const long long doubled = std::max(1LL, 2LL * table->GetNumRows());
  table->GrowRows(static_cast<int>(std::min<long long>(count, doubled)));
}

// The numbers a row holds, both tables' together, in file order.
std::size_t RowWidth(const TRowLayout& layout) {
  return static_cast<std::size_t>(layout.inputs) + layout.expected + layout.generated +
         layout.errors;
}

// A row's numbers, appended to `numbers` as they are read, so that a
// header's column counts cost only what the file backs.
void ReadRowNumbers(TBlockTokenizer& tokens, TBufferedReader& in, const TRowLayout& layout,
                    const char* blockdef, std::vector<double>& numbers) {
  const std::size_t width = RowWidth(layout);
  for (std::size_t i = 0; i < width; ++i) numbers.push_back(ReadRowNumber(tokens, blockdef, in));
}

void ReadRows(TBlockTokenizer& tokens, TBufferedReader& in, const TRowLayout& layout,
              const std::string& dataBlock, int count, Data* PtrDatFileData1,
              Data* PtrDatFileData2) {
  // Without rows the column counts are unchecked (only rows have to fit into
  // the file), so nothing is made for them then.
  if (count == 0 || (!layout.table1 && !layout.table2)) return;
  // From the second row on the buffer has room already.
  const std::size_t generatedAt = static_cast<std::size_t>(layout.inputs) + layout.expected;
  std::vector<double> row;
  const char* blockdef = dataBlock.c_str();
  for (int r = 0; r < count; ++r) {
    row.clear();
    ReadRowNumbers(tokens, in, layout, blockdef, row);
    // The numbers are in the table before the lists are read: a table left
    // by a fault in a list still holds that row's numbers.
    const double* values = row.data();
    if (PtrDatFileData1 != nullptr) {
      MakeRoom(PtrDatFileData1, count);
      PtrDatFileData1->AppendRow(values, values + layout.inputs, nullptr);
      if (layout.labels1) PtrDatFileData1->SetLabels(r, ReadList(tokens, in));
    }
    if (PtrDatFileData2 != nullptr) {
      MakeRoom(PtrDatFileData2, count);
      PtrDatFileData2->AppendRow(values + generatedAt, values + generatedAt + layout.generated,
                                 nullptr);
      if (layout.labels2) PtrDatFileData2->SetLabels(r, ReadList(tokens, in));
    }
  }
}

}  // namespace

int TDataSetReader::Read(const char* fileName, Data** PtrDatFileData1, Data** PtrDatFileData2) {
  const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName);
  if (!in) return FILE_OPEN_ERROR;
  *PtrDatFileData1 = nullptr;
  *PtrDatFileData2 = nullptr;

  std::string dataSetBlock, dataBlock;
  const TRowLayout layout = ReadDataStart(tokens_, *in, dataSetBlock, dataBlock);
  if (!RowsFit(layout.rows, layout.MinimumRowBytes(), in->Size() - in->Tell()))
    tokens_.ThrowAt(*in, "More rows than the file holds");

  // Into the slots at once: from here on a throw leaves them to the caller.
  // They start without slots and grow as rows are read.
  if (layout.table1) *PtrDatFileData1 = new Data(0, layout.inputs, layout.expected, layout.labels1);
  if (layout.table2)
    *PtrDatFileData2 = new Data(0, layout.generated, layout.errors, layout.labels2);
  ReadRows(tokens_, *in, layout, dataBlock, layout.rows, *PtrDatFileData1, *PtrDatFileData2);

  tokens_.ExpectEnd(tokens_.ReadTag(dataBlock.c_str(), *in, false), *in);
  tokens_.ExpectEnd(tokens_.ReadTag(dataSetBlock.c_str(), *in, false), *in);
  tokens_.ExpectEnd(tokens_.ReadTag(nullptr, *in, false), *in);  // nothing but the end may follow
  return SUCCESS;
}

int TDataSetReader::Load(const char* fileName, Data** PtrDatFileData1) {
  Data* second = nullptr;
  int code;
  try {
    code = Read(fileName, PtrDatFileData1, &second);
  } catch (...) {
    delete second;  // the caller's slot keeps the first table; this one is ours
    throw;
  }
  if (code != SUCCESS) return code;
  if (second != nullptr) {
    delete second;
    return BAD_HEADER;
  }
  return SUCCESS;
}

int TDataSetReader::ReadChunk(const char* fileName, int& offset, int count, Data** PtrDatFileData1,
                              Data** PtrDatFileData2) {
  const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName);
  if (!in) return FILE_OPEN_ERROR;
  *PtrDatFileData1 = nullptr;
  *PtrDatFileData2 = nullptr;

  std::string dataSetBlock, dataBlock;
  const TRowLayout layout = ReadDataStart(tokens_, *in, dataSetBlock, dataBlock);
  const long long p0 = in->Tell();
  if (offset < 0 || p0 + offset > in->Size()) tokens_.ThrowAt(*in, "Chunk offset out of range");
  if (count < 0) tokens_.ThrowAt(*in, "Chunk rows out of range");
  in->Seek(p0 + offset);
  if (!RowsFit(count, layout.MinimumRowBytes(), in->Size() - in->Tell()))
    tokens_.ThrowAt(*in, "More rows than the file holds");

  // Tables that hold only labels are made too: without them a chunk would
  // drop the labels and read them as the next row's numbers.
  if (layout.table1) *PtrDatFileData1 = new Data(0, layout.inputs, layout.expected, layout.labels1);
  if (layout.table2)
    *PtrDatFileData2 = new Data(0, layout.generated, layout.errors, layout.labels2);
  ReadRows(tokens_, *in, layout, dataBlock, count, *PtrDatFileData1, *PtrDatFileData2);

  const long long next = in->Tell() - p0;
  if (next > INT_MAX) tokens_.ThrowAt(*in, "Chunk offset out of range");
  offset = static_cast<int>(next);
  return SUCCESS;
}

int TDataSetReader::ReadChunk(const char* fileName, int& offset, int count,
                              Data** PtrDatFileData1) {
  Data* second = nullptr;
  int code;
  try {
    code = ReadChunk(fileName, offset, count, PtrDatFileData1, &second);
  } catch (...) {
    delete second;
    throw;
  }
  delete second;
  return code;
}

int TDataSetReader::ReadHeader(TBufferedReader& in, long& inputs, long& expectedOutputs,
                               long& generatedOutputs, long& errors, long& rows, Tag& tag) {
  return ReadHeaderTags(tokens_, in, inputs, expectedOutputs, generatedOutputs, errors, rows, tag);
}

TLabelList TDataSetReader::ReadLabelList(TBufferedReader& in) { return ReadList(tokens_, in); }

// ---- Information query -----------------------------------------------------

TKQstructure* TDataSetReader::FileInfo(const char* fileName) {
  using tessel::strcasecmp;
  const std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName);
  if (!in) return MakeError("file-read-error");
  const std::string block =
      tokens_.ExpectBlockStart(tokens_.ReadTag(nullptr, *in, false), *in, nullptr);
  if (strcasecmp(block.c_str(), "DATASET") == 0) {
    long inputs, expected, generated, errors, rows;
    Tag tag;
    if (ReadHeader(*in, inputs, expected, generated, errors, rows, tag) != SUCCESS)
      return MakeError("bad-header");
    auto info = std::make_unique<TKQstructure>("data");
    info->SetInteger("rows", rows);
    info->SetInteger("inputs", inputs);
    info->SetInteger("actual-outputs", expected);
    info->SetInteger("calc-outputs", generated);
    info->SetInteger("errors", errors);
    return info.release();
  }
  if (strcasecmp(block.c_str(), "NETWORK") == 0) return new TKQstructure("network");
  std::unique_ptr<TKQstructure> info(MakeError("unknown-header"));
  info->SetString("header", block.c_str());
  return info.release();
}

// ---- Rows a block at a time --------------------------------------------------

namespace {

constexpr int kSequentialRows = 4096;

// A chunk's reader reads its stretch and this much more (most rows end
// within it); a row that runs on past that is read on in more refills.
constexpr std::size_t kChunkBeyond = 4096;
// It reads that in pieces of about this size: a piece stays in the core's
// cache while its rows are read, and the few buffers touch few pages.
constexpr std::size_t kChunkPiece = std::size_t{64} << 10;

// The size of each of the equal pieces `bytes` are read in.
std::size_t PieceSize(std::size_t bytes) {
  const std::size_t pieces = (bytes + kChunkPiece - 1) / kChunkPiece;
  return pieces <= 1 ? bytes : (bytes + pieces - 1) / pieces;
}

// The rows of one chunk, read on the guess that `start` begins a row outside
// a comment: rows are read until the next byte that is not a separator lies
// at or past `end`, so the bytes between the last row and `end` are
// separators and the next chunk's guess holds exactly when that row ended
// at or before `end`.
struct TChunk {
  long long start = 0;
  long long end = 0;
  std::vector<double> numbers;
  TDataSetRows::TLabels labels1;
  TDataSetRows::TLabels labels2;
  std::vector<long long> rowEnds;  // the offset after each row's last byte
  bool failed = false;
  TFileError error{"", nullptr};  // its line counts from the chunk's start

  int Rows() const { return static_cast<int>(rowEnds.size()); }
};

// The buffers of the chunks' readers, held only while a chunk is read: as
// many as chunks are read at once, not one per chunk waiting to be taken.
// Each buffer's pages are touched once, and on this scale page faults cost
// more than the reading.
class TBufferPool {
 public:
  // Makes buffers of `capacity` until `count` have been made, in the
  // caller's thread.
  void Stock(int count, std::size_t capacity) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (; made_ < count; ++made_) {
      free_.emplace_back();
      free_.back().reserve(capacity);
    }
  }

  TBufferedReader::TBuffer Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return {};
    TBufferedReader::TBuffer buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }
  void Give(TBufferedReader::TBuffer&& buffer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(buffer));
  }

 private:
  std::mutex mutex_;
  std::vector<TBufferedReader::TBuffer> free_;
  int made_ = 0;
};

void ReadChunkRows(const TBufferedReader& file, TBufferPool& buffers, const TRowLayout& layout,
                   const std::string& dataBlock, TChunk& chunk) {
  const std::size_t stretch = static_cast<std::size_t>(std::max(chunk.end - chunk.start, 0LL));
  const std::unique_ptr<TBufferedReader> in =
      TBufferedReader::Share(file, buffers.Take(), PieceSize(stretch + kChunkBeyond));
  TBlockTokenizer tokens;
  TListIndex index;
  struct TGiveBack {
    TBufferedReader* in;
    TBufferPool& buffers;
    ~TGiveBack() {
      if (in != nullptr) buffers.Give(in->TakeBuffer());
    }
  } giveBack{in.get(), buffers};
  try {
    in->Seek(chunk.start);
    for (;;) {
      if (SkipSeparators(*in) == EOF) break;
      in->Unget();
      if (in->Tell() >= chunk.end) break;
      ReadRowNumbers(tokens, *in, layout, dataBlock.c_str(), chunk.numbers);
      if (layout.table1 && layout.labels1) ReadListInto(tokens, *in, chunk.labels1, index);
      if (layout.table2 && layout.labels2) ReadListInto(tokens, *in, chunk.labels2, index);
      chunk.rowEnds.push_back(in->Tell());
    }
  } catch (const TFileError& e) {
    chunk.failed = true;
    chunk.error = e;
  }
}

}  // namespace

struct TDataSetRows::TState {
  TBlockTokenizer tokens;
  // The header's reader, and the rows' when sequential; every other reader
  // of the file shares its open file (so Share never gives null here), and
  // so reads the same file even if the name is given to another one
  // meanwhile.
  std::unique_ptr<TBufferedReader> in;
  std::string dataSetBlock;
  std::string dataBlock;
  TRowLayout layout;
  long long needed = 0;  // rows still to hand out
  long long delivered = 0;
  bool finished = false;

  // Chunked reading.
  bool chunked = false;
  int threads = 1;
  long long chunkBytes = 0;
  long long dataStart = 0;
  long long size = 0;
  int dataLine = 1;  // the line the rows start on
  long long chunks = 0;
  long long launched = 0;
  long long taken = 0;
  long long resume = 0;    // the offset after the last row handed out
  bool guessHolds = true;  // whether the next chunk's start is a row start

  // A byte range of the rows (Restrict).
  bool range = false;
  long long rangeFrom = 0;
  long long rangeTo = 0;
  bool rangeStopped = false;
  TDataSetRows::TRangeEnd rangeEnd;
  TListIndex index;  // the sequential reader's
  std::vector<std::unique_ptr<TChunk>> spares;
  mutable TBufferPool buffers;  // shared by the chunks read side by side
  std::deque<std::future<std::unique_ptr<TChunk>>> running;

  long long rowBytes = 1;  // the mean row's length, for the chunks' room

  // Threads that read chunks ahead, started at the first chunk and kept:
  // a file of narrow rows is read in tens of short chunks. Declared last,
  // so that it is torn down first, its tasks done, while what they read
  // into is still there.
  std::unique_ptr<TTaskThreads> readers;

  long long ChunkBound(long long k) const {
    const long long from = range ? rangeFrom : dataStart;
    const long long to = range ? rangeTo : size;
    if (k <= 0) return from;
    const long long at = from + std::min(k * chunkBytes, to - from);
    return at >= to ? to : in->LineStartFrom(at);
  }

  // Chunks are used again, buffers and all: a fresh chunk's buffers would
  // come from fresh pages, and on narrow rows the page faults cost more than
  // the reading.
  std::unique_ptr<TChunk> Spare() {
    if (spares.empty()) return std::make_unique<TChunk>();
    std::unique_ptr<TChunk> chunk = std::move(spares.back());
    spares.pop_back();
    return chunk;
  }

  std::unique_ptr<TChunk> ReadChunk(std::unique_ptr<TChunk> chunk, long long start,
                                    long long end) const {
    chunk->start = start;
    chunk->end = end;
    chunk->numbers.clear();
    chunk->labels1.Clear();
    chunk->labels2.Clear();
    chunk->rowEnds.clear();
    chunk->failed = false;
    MakeRoom(*chunk, end - start);
    ReadChunkRows(*in, buffers, layout, dataBlock, *chunk);
    return chunk;
  }

  // Room for the rows `bytes` hold at the file's mean row length, asked for
  // at once: growing by doubling copied every fresh chunk's rows several
  // times over. Pages are touched only as rows arrive, and a header that
  // claims too many rows is bounded by the rows' least length, which the
  // header's check holds it to. The room is that of a whole chunk at least:
  // chunks end at line starts, so their lengths differ by a few bytes, and
  // room for each one's exact bytes took fresh memory for every chunk a
  // little longer than the last.
  void MakeRoom(TChunk& chunk, long long length) const {
    const auto bytes = static_cast<std::size_t>(std::max(length, chunkBytes));
    const std::size_t rows = bytes / static_cast<std::size_t>(rowBytes) +
                             bytes / 4 / static_cast<std::size_t>(rowBytes) + 16;
    chunk.numbers.reserve(rows * RowWidth(layout));
    chunk.rowEnds.reserve(rows);
    for (TDataSetRows::TLabels* labels : {&chunk.labels1, &chunk.labels2}) {
      if (!(labels == &chunk.labels1 ? layout.labels1 : layout.labels2)) continue;
      labels->entries.reserve(rows);
      labels->rowStarts.reserve(rows + 1);
      labels->texts.reserve(bytes);
    }
  }

  void Launch() {
    while (launched < chunks && static_cast<int>(running.size()) < threads) {
      const long long k = launched++;
      // Memory is asked for here, in the thread that owns the reading, not
      // by the readers: memory a reader thread asks for comes from a heap
      // of that thread's own, which grows and shrinks in steps of its own,
      // each step costing every core a flush of its address translations.
      std::unique_ptr<TChunk> spare = Spare();
      MakeRoom(*spare, chunkBytes);
      buffers.Stock(threads, kChunkPiece);  // a reader never reads more at once
      const auto read = [this, k](std::unique_ptr<TChunk> chunk) {
        return ReadChunk(std::move(chunk), ChunkBound(k), ChunkBound(k + 1));
      };
      // Where no thread can be started (a process limit), the chunk is read
      // when it is taken, in the caller's thread: slower, never a failure.
      // A range read on one thread reads that way too.
      if (threads > 1 && !readers) readers = std::make_unique<TTaskThreads>(threads);
      if (readers) {
        running.push_back(
            readers->Submit([read, chunk = std::move(spare)]() mutable { return read(std::move(chunk)); }));
      } else {
        running.push_back(std::async(std::launch::deferred, read, std::move(spare)));
      }
    }
  }

  // The line `offset` stands on, counted as the whole file's reader counts.
  int LineAt(long long offset) const {
    const std::unique_ptr<TBufferedReader> counter = TBufferedReader::Share(*in, {});
    long long line = dataLine;
    counter->Seek(dataStart);
    long long at = dataStart;
    while (at < offset) {
      std::string_view rest = counter->Buffered();
      if (rest.empty()) {
        const int c = counter->Get();
        if (c == EOF) break;
        if (c == '\n') ++line;
        ++at;
        continue;
      }
      rest = rest.substr(0, static_cast<std::size_t>(std::min<long long>(
                                static_cast<long long>(rest.size()), offset - at)));
      line += std::count(rest.begin(), rest.end(), '\n');
      counter->SkipUncounted(rest.size());
      at += static_cast<long long>(rest.size());
    }
    return static_cast<int>(std::min<long long>(line, INT_MAX));
  }

  // A fault met by a reader that started at `start` with line 1, on the
  // whole file's lines.
  [[noreturn]] void Rethrow(TFileError error, long long start) const {
    error.line = LineAt(start) + error.line - 1;
    throw error;
  }

  // The end tags after the rows, as Read checks them, from `from`.
  void CheckEnd(TBufferedReader& reader) {
    tokens.ExpectEnd(tokens.ReadTag(dataBlock.c_str(), reader, false), reader);
    tokens.ExpectEnd(tokens.ReadTag(dataSetBlock.c_str(), reader, false), reader);
    tokens.ExpectEnd(tokens.ReadTag(nullptr, reader, false), reader);
  }

  void CheckEndFrom(long long from) {
    const std::unique_ptr<TBufferedReader> reader = TBufferedReader::Share(*in, {});
    reader->Seek(from);
    try {
      CheckEnd(*reader);
    } catch (TFileError& e) {
      Rethrow(e, from);
    }
  }

  void Deliver(TChunk& chunk, int count, TBlock& block) {
    const std::size_t width = RowWidth(layout);
    block.first = delivered;
    block.rows = count;
    // The block's buffers go back with the chunk, to be filled again.
    chunk.numbers.resize(width * static_cast<std::size_t>(count));
    block.numbers.swap(chunk.numbers);
    chunk.labels1.Keep(count);
    chunk.labels2.Keep(count);
    std::swap(block.labels1, chunk.labels1);
    std::swap(block.labels2, chunk.labels2);
    delivered += count;
    needed -= count;
  }

  bool NextChunked(TBlock& block) {
    for (;;) {
      if (range) {
        if (rangeStopped || taken >= chunks) {
          finished = true;
          return false;
        }
      } else if (needed == 0) {
        CheckEndFrom(resume);
        finished = true;
        return false;
      }
      std::unique_ptr<TChunk> chunk;
      if (taken < chunks) {
        Launch();
        chunk = running.front().get();
        running.pop_front();
        ++taken;
        Launch();
        if (!guessHolds) {
          const long long end = chunk->end;
          chunk = ReadChunk(std::move(chunk), resume, end);
        }
      } else {
        // Past the last chunk with rows still missing: they are read as the
        // whole file's reader reads them, which meets what stands there (the
        // end of the file, an end tag) with its own message.
        return NextFrom(resume, block);
      }
      const int count = static_cast<int>(std::min<long long>(chunk->Rows(), needed));
      if (range) {
        // A range's fault may lie in rows that the range's guess made up:
        // whoever learns where the range's rows really start judges it.
        if (chunk->failed) {
          rangeStopped = true;
          rangeEnd.failed = true;
          rangeEnd.failedInHead = taken == 1;
        }
        if (taken == 1) rangeEnd.headRows = count;
      } else if (chunk->failed && chunk->Rows() < needed) {
        Rethrow(chunk->error, chunk->start);
      }
      if (count > 0) resume = chunk->rowEnds[static_cast<std::size_t>(count) - 1];
      guessHolds = !chunk->failed && resume <= chunk->end;
      if (range && taken == 1) rangeEnd.restFromHeadEnd = guessHolds;
      if (count > 0) Deliver(*chunk, count, block);
      spares.push_back(std::move(chunk));
      if (count == 0) continue;
      return true;
    }
  }

  bool NextFrom(long long from, TBlock& block) {
    const std::unique_ptr<TBufferedReader> reader = TBufferedReader::Share(*in, {});
    reader->Seek(from);
    try {
      ReadRowsInto(*reader, block);
    } catch (TFileError& e) {
      Rethrow(e, from);
    }
    resume = reader->Tell();
    return true;
  }

  void ReadRowsInto(TBufferedReader& reader, TBlock& block) {
    const int count = static_cast<int>(std::min<long long>(kSequentialRows, needed));
    block.first = delivered;
    block.rows = count;
    block.numbers.clear();
    block.labels1.Clear();
    block.labels2.Clear();
    const char* blockdef = dataBlock.c_str();
    for (int r = 0; r < count; ++r) {
      ReadRowNumbers(tokens, reader, layout, blockdef, block.numbers);
      if (layout.table1 && layout.labels1) ReadListInto(tokens, reader, block.labels1, index);
      if (layout.table2 && layout.labels2) ReadListInto(tokens, reader, block.labels2, index);
    }
    delivered += count;
    needed -= count;
  }

  bool NextSequential(TBlock& block) {
    if (needed == 0) {
      CheckEnd(*in);
      finished = true;
      return false;
    }
    ReadRowsInto(*in, block);
    return true;
  }
};

void TDataSetRows::TLabels::Clear() {
  texts.clear();
  entries.clear();
  rowStarts.assign(1, 0);
}

void TDataSetRows::TLabels::Keep(int rows) {
  if (rowStarts.size() <= static_cast<std::size_t>(rows) + 1) return;
  rowStarts.resize(static_cast<std::size_t>(rows) + 1);
  entries.resize(rowStarts.back());
}

TLabelList TDataSetRows::TLabels::List(int row) const {
  std::vector<TLabel> labels;
  for (int i = 0; i < Count(row); ++i)
    labels.emplace_back(std::string(Text(row, i)), Weight(row, i));
  return TLabelList(std::move(labels));
}

TDataSetRows::TDataSetRows(std::unique_ptr<TState> state) : state_(std::move(state)) {}
TDataSetRows::~TDataSetRows() = default;

std::unique_ptr<TDataSetRows> TDataSetRows::Open(const char* fileName, int threads,
                                                 std::size_t chunkBytes) {
  auto state = std::make_unique<TState>();
  state->in = TBufferedReader::Open(fileName);
  if (!state->in) return nullptr;
  TBufferedReader& in = *state->in;
  state->layout = ReadDataStart(state->tokens, in, state->dataSetBlock, state->dataBlock);
  const TRowLayout& layout = state->layout;
  if (!RowsFit(layout.rows, layout.MinimumRowBytes(), in.Size() - in.Tell()))
    state->tokens.ThrowAt(in, "More rows than the file holds");
  state->needed = (layout.table1 || layout.table2) ? layout.rows : 0;
  state->dataStart = in.Tell();
  state->dataLine = in.Line();
  state->size = in.Size();
  state->resume = state->dataStart;
  state->threads = std::max(threads, 1);
  state->chunkBytes = static_cast<long long>(std::max<std::size_t>(chunkBytes, 1));
  // A pipe is read once, in order; so is a file when one thread reads.
  state->chunked = state->threads > 1 && state->size != LLONG_MAX && state->needed > 0;
  if (state->size != LLONG_MAX && layout.rows > 0)
    state->rowBytes =
        std::max({(state->size - state->dataStart) / layout.rows, layout.MinimumRowBytes(), 1LL});
  if (state->chunked) {
    const long long bytes = state->size - state->dataStart;
    // A small file in chunks of its own size for each thread would leave a
    // thread idle at its end and touch fresh memory for every chunk: it is
    // cut finer, down to 64 KiB, so that the threads share it evenly and the
    // chunks' buffers are used again.
    state->chunkBytes =
        std::min(state->chunkBytes, std::max(bytes / (16LL * state->threads), 64LL << 10));
    state->chunks = std::max(1LL, (bytes + state->chunkBytes - 1) / state->chunkBytes);
  }
  return std::unique_ptr<TDataSetRows>(new TDataSetRows(std::move(state)));
}

long TDataSetRows::Rows() const { return state_->layout.rows; }
int TDataSetRows::Inputs() const { return state_->layout.inputs; }
int TDataSetRows::ExpectedOutputs() const { return state_->layout.expected; }
bool TDataSetRows::Labels1() const { return state_->layout.labels1; }
bool TDataSetRows::Table1() const { return state_->layout.table1; }
bool TDataSetRows::Table2() const { return state_->layout.table2; }
int TDataSetRows::DataLine() const { return state_->dataLine; }
int TDataSetRows::Width() const { return static_cast<int>(RowWidth(state_->layout)); }

bool TDataSetRows::Next(TBlock& block) {
  if (state_->finished) return false;
  return state_->chunked ? state_->NextChunked(block) : state_->NextSequential(block);
}

long long TDataSetRows::DataStart() const { return state_->dataStart; }
long long TDataSetRows::Size() const { return state_->size; }

long long TDataSetRows::LineStartFrom(long long at) const {
  return state_->in->LineStartFrom(std::max(at, state_->dataStart));
}

void TDataSetRows::Restrict(long long from, long long to) {
  TState& s = *state_;
  TS_ASSERT(s.delivered == 0 && !s.finished && s.size != LLONG_MAX);
  TS_ASSERT(s.dataStart <= from && from <= to && to <= s.size);
  s.range = true;
  s.rangeFrom = from;
  s.rangeTo = to;
  s.resume = from;
  s.chunked = true;
  s.needed = LLONG_MAX;
  s.chunks = to > from ? (to - from + s.chunkBytes - 1) / s.chunkBytes : 0;
  // Found once: it takes a look into the file.
  s.rangeEnd.headEnd = s.ChunkBound(1);
}

TDataSetRows::TRangeEnd TDataSetRows::RangeEnd() const {
  TRangeEnd end = state_->rangeEnd;
  end.rows = state_->delivered;
  end.lastRowEnd = state_->resume;
  return end;
}

bool TDataSetRows::EndsAt(long long offset) {
  try {
    state_->CheckEndFrom(offset);
  } catch (const TFileError&) {
    return false;
  }
  return true;
}

#include "DataSetReader.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KQML.h"
#include "StrCaseCmp.h"
#include "TextForm.h"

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
TRowLayout ReadDataStart(TBlockTokenizer& tokens, TBufferedReader& in,
                         std::string& dataSetBlock, std::string& dataBlock) {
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

// The list is read raw up to its "[": a comment may stand before it, but
// nothing else. A "[" right before a "~" opens a list too, so that a first
// label such as "~x" reads back as written.
TLabelList ReadList(TBlockTokenizer& tokens, TBufferedReader& in) {
  TLabelList list;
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
  if (c == ']') return list;
  in.Unget();
  // The list AddLabel would build (each text once, in order of first
  // appearance, weights summed in file order), but with an index once it
  // grows long: AddLabel scans the list and grows it by one for every new
  // text, which makes a list of many distinct labels take time quadratic in
  // its length. The usual list of a label or two is scanned, which is faster
  // than building an index for every row.
  constexpr std::size_t kScanned = 16;
  std::vector<TLabel> labels;
  std::unordered_map<std::string, std::size_t> position;  // of every label, past kScanned
  const auto find = [&](const std::string& text) {
    if (labels.size() <= kScanned) {
      for (std::size_t i = 0; i < labels.size(); ++i)
        if (*labels[i].text == text) return i;
      return labels.size();
    }
    for (std::size_t i = position.size(); i < labels.size(); ++i) position.emplace(*labels[i].text, i);
    const auto found = position.find(text);
    return found == position.end() ? labels.size() : found->second;
  };
  for (;;) {
    // Inside mode: the end of the input throws, as the bracket is open.
    Tag tag = tokens.ReadTag(nullptr, in, true);
    const double weight = tag.kind == TAG_VALUE ? tokens.ParseNumber(in, tag.value) : 1.0;
    const std::size_t at = find(tag.name);
    if (at == labels.size())
      labels.emplace_back(std::move(tag.name), weight);  // the tag is done with its name
    else
      labels[at].weight += weight;
    if (!tag.more) break;
  }
  return TLabelList(std::move(labels));
}

// One number of a row. A word is converted on the spot; anything else goes
// through the tag reader, which skips a version mark, ends the block on its
// end tag, and leaves ReadNumberToken to refuse what is not a number.
double ReadRowNumber(TBlockTokenizer& tokens, const char* blockdef, TBufferedReader& in) {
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

void ReadRows(TBlockTokenizer& tokens, TBufferedReader& in, const TRowLayout& layout,
              const std::string& dataBlock, int count, Data* PtrDatFileData1,
              Data* PtrDatFileData2) {
  // Without rows the column counts are unchecked (only rows have to fit into
  // the file), so nothing is made for them then.
  if (count == 0 || (!layout.table1 && !layout.table2)) return;
  // The numbers of a row in file order. The buffer grows with the numbers
  // read, so that column counts, too, cost only what a row backs; from the
  // second row on it has room already.
  const std::size_t width = static_cast<std::size_t>(layout.inputs) + layout.expected +
                            layout.generated + layout.errors;
  const std::size_t generatedAt = static_cast<std::size_t>(layout.inputs) + layout.expected;
  std::vector<double> row;
  const char* blockdef = dataBlock.c_str();
  for (int r = 0; r < count; ++r) {
    row.clear();
    for (std::size_t i = 0; i < width; ++i) row.push_back(ReadRowNumber(tokens, blockdef, in));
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
  if (layout.table1)
    *PtrDatFileData1 = new Data(0, layout.inputs, layout.expected, layout.labels1);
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

int TDataSetReader::ReadChunk(const char* fileName, int& offset, int count,
                              Data** PtrDatFileData1, Data** PtrDatFileData2) {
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
  if (layout.table1)
    *PtrDatFileData1 = new Data(0, layout.inputs, layout.expected, layout.labels1);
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

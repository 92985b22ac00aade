#include "DataSetReader.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DataSetGrammar.h"
#include "KQML.h"
#include "StrCaseCmp.h"

namespace {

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

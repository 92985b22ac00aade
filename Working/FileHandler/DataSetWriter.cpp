#include "DataSetWriter.h"

#include <fstream>
#include <ostream>
#include <string>

#include "ReplacingFile.h"
#include "TextForm.h"

namespace {

// Opens for appending in place (WriteRows, WriteTrailer); a stream that
// failed to open reports itself through its state.
std::ofstream OpenForAppending(const char* fileName) {
  return std::ofstream(fileName, std::ios::out | std::ios::app);
}

// The result of a writer: every byte must have reached the file.
int Finish(std::ofstream& out) {
  if (out.is_open()) out.close();
  return out ? SUCCESS : FILE_OPEN_ERROR;
}

// "[", each label as "text " or "text=weight " (weight "%.9f"), then "] ", as
// the tag writers write a plain item and a valued one. Rows append their
// lists straight to the line they are building.
void AppendLabels(std::string& line, const TLabel* begin, const TLabel* end) {
  line += '[';
  for (const TLabel* at = begin; at != end; ++at) {
    const TLabel& label = *at;
    if (label.text) line += label.Text();  // as far as a C string goes, as a stream writes it
    if (label.weight != 1.0) {
      line += '=';
      AppendFixed(line, label.weight, 9);
    }
    line += ' ';
  }
  line += "] ";
}

void AppendLabelList(std::string& line, const TLabelList& list) {
  AppendLabels(line, list.begin(), list.end());
}

// A value as every row writes it: "%.15g" and a blank.
void AppendValue(std::string& line, double value) {
  char number[64];
  char* end = FormatG15(number, number + sizeof number - 1, value);
  *end++ = ' ';
  line.append(number, end);
}

}  // namespace

// ---- Writing ---------------------------------------------------------------

int TDataSetWriter::Save(const char* fileName, const Data* PtrDatFileData1,
                         const Data* PtrDatFileData2) {
  TTableCounts c;
  const int checked = CountTables(PtrDatFileData1, PtrDatFileData2, c);
  if (checked != SUCCESS) return checked;
  // Header, rows and trailer go to a new file beside the target, which
  // replaces the target only once complete; a write that failed leaves the
  // earlier file as it was.
  TReplacingFile file(fileName);
  if (!file.Ok()) return FILE_OPEN_ERROR;
  std::ostream& out = file.Stream();
  WriteHeader(out, c.inputs, c.expected, c.generated, c.errors, c.rows);
  WriteRowsTo(out, c, PtrDatFileData1, PtrDatFileData2);
  WriteTrailer(out);
  return file.Commit() ? SUCCESS : FILE_OPEN_ERROR;
}

int TDataSetWriter::WriteHeader(const char* fileName, long inputs, long expectedOutputs,
                                long generatedOutputs, long errors, long rows) {
  if (rows < 0) return BAD_TABLES;
  // The header starts a file afresh, so it replaces the target as a whole.
  TReplacingFile file(fileName);
  if (!file.Ok()) return FILE_OPEN_ERROR;
  WriteHeader(file.Stream(), inputs, expectedOutputs, generatedOutputs, errors, rows);
  return file.Commit() ? SUCCESS : FILE_OPEN_ERROR;
}

void TDataSetWriter::WriteHeader(std::ostream& out, long inputs, long expectedOutputs,
                                 long generatedOutputs, long errors, long rows) {
  tags_.WriteFormatVersion(out);
  tags_.WriteBlockStart(out, "DataSet", true);
  tags_.WriteInteger(out, "Rows", rows, true);
  tags_.WriteInteger(out, "Inputs", inputs, true);
  if (expectedOutputs == -1)
    tags_.WriteString(out, "ExpectedOutputs", "Labels", true);
  else
    tags_.WriteInteger(out, "ExpectedOutputs", expectedOutputs, true);
  if (generatedOutputs == -1)
    tags_.WriteString(out, "GeneratedOutputs", "Labels", true);
  else
    tags_.WriteInteger(out, "GeneratedOutputs", generatedOutputs, true);
  tags_.WriteInteger(out, "Error", errors, true);
  tags_.WriteNewLine(out);
  tags_.WriteBlockStart(out, "Data", true);
}

int TDataSetWriter::WriteRows(const char* fileName, const Data* PtrDatFileData1,
                              const Data* PtrDatFileData2) {
  TTableCounts c;
  const int checked = CountTables(PtrDatFileData1, PtrDatFileData2, c);
  if (checked != SUCCESS) return checked;
  std::ofstream out = OpenForAppending(fileName);
  if (!out) return FILE_OPEN_ERROR;
  WriteRowsTo(out, c, PtrDatFileData1, PtrDatFileData2);
  return Finish(out);
}

void TDataSetWriter::WriteRowsTo(std::ostream& out, const TTableCounts& c,
                                 const Data* PtrDatFileData1, const Data* PtrDatFileData2) {
  // Each value and its blank are formatted into one line buffer that goes out
  // in one write; the line end then flushes it.
  std::string line;
  const auto values = [&](const Data* table, int row, bool inputs) {
    const int n = inputs ? table->GetNumInputs() : table->GetNumOutputs();
    for (int col = 0; col < n; ++col) {
      double v;
      if (inputs)
        table->GetInputDatum(row, col, v);
      else
        table->GetOutputDatum(row, col, v);
      AppendValue(line, v);
    }
  };
  const auto labelList = [&](const Data* table, int row) {
    const TLabelList* list = nullptr;
    table->GetLabels(row, list);
    AppendLabelList(line, list != nullptr ? *list : TLabelList());
  };

  for (int i = 0; i < c.rows && out; ++i) {
    line.clear();
    if (PtrDatFileData1 != nullptr) {
      values(PtrDatFileData1, i, true);
      line += "  ";
      if (PtrDatFileData1->HasLabels())
        labelList(PtrDatFileData1, i);
      else
        values(PtrDatFileData1, i, false);
    }
    if (PtrDatFileData2 != nullptr) {
      line += "  ";
      if (PtrDatFileData2->HasLabels())
        labelList(PtrDatFileData2, i);
      else
        values(PtrDatFileData2, i, true);
      line += "  ";
      values(PtrDatFileData2, i, false);
    }
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    LineEnd(out);
  }
}

int TDataSetWriter::WriteTrailer(const char* fileName) {
  std::ofstream out = OpenForAppending(fileName);
  if (!out) return FILE_OPEN_ERROR;
  WriteTrailer(out);
  return Finish(out);
}

void TDataSetWriter::WriteTrailer(std::ostream& out) {
  tags_.WriteBlockEnd(out, "Data");
  tags_.WriteNewLine(out);
  tags_.WriteBlockEnd(out, "DataSet");
}

void TDataSetWriter::AppendRow(std::string& text, const double* inputs, int count,
                               const TLabelList* labels) {
  for (int col = 0; col < count; ++col) AppendValue(text, inputs[col]);
  text += "  ";
  if (labels != nullptr) AppendLabelList(text, *labels);
  text += '\n';
}

void TDataSetWriter::AppendRow(std::string& text, const double* inputs, int count,
                               const TLabel* labels, int labelCount) {
  for (int col = 0; col < count; ++col) AppendValue(text, inputs[col]);
  text += "  ";
  AppendLabels(text, labels, labels + labelCount);
  text += '\n';
}

int TDataSetWriter::SaveLabelledRows(const char* fileName, long inputs, long rows,
                                     const TRowText& rowText) {
  if (rows < 0) return BAD_TABLES;
  TReplacingFile file(fileName);
  if (!file.Ok()) return FILE_OPEN_ERROR;
  std::ostream& out = file.Stream();
  WriteHeader(out, inputs, -1, 0, 0, rows);
  // Rows go out in pieces of some size, not a write per line.
  constexpr std::size_t kPiece = 1 << 16;
  std::string text;
  for (long row = 0; row < rows && out; ++row) {
    rowText(row, text);
    if (text.size() >= kPiece) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  WriteTrailer(out);
  return file.Commit() ? SUCCESS : FILE_OPEN_ERROR;
}

void TDataSetWriter::WriteLabelList(std::ostream& out, const TLabelList& list) {
  std::string text;
  AppendLabelList(text, list);
  out << text;
}

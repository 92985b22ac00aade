#include "ArrayTable.h"

#include <climits>
#include <cmath>
#include <utility>

#include "Exception.h"
#include "Filer.h"
#include "InputFormat.h"
#include "LabelText.h"
#include "ParseTools.h"

namespace {

std::string FileMessage(const std::string& fileName, const TInterchangeError& e) {
  return (e.file.empty() ? fileName : e.file) + PlaceOf(e) + ": " + e.message;
}

TArrayTable FromDataSetFile(const std::string& fileName) {
  Data* first = nullptr;
  Data* second = nullptr;
  int status = 0;
  try {
    status = FileTools().ReadDataSets(fileName.c_str(), &first, &second);
  } catch (const FileTools::Error& e) {
    delete first;
    delete second;
    throw TArrayFileError{fileName + ", line " + std::to_string(e.line) + ": " + e.message};
  } catch (const TException& e) {
    delete first;
    delete second;
    throw TArrayFileError{fileName + ": " + e.message.value_or("table error")};
  }
  const std::unique_ptr<Data> table(first);
  delete second;
  if (status != SUCCESS) throw TArrayFileError{fileName + ": cannot open the file"};
  if (!table)
    throw TArrayFileError{fileName + ": no table: its header gives no inputs, outputs or labels"};
  TArrayTable result;
  result.rows = table->GetNumDataRows();
  result.inputs = table->GetNumInputs();
  result.labelled = table->HasLabels();
  result.values.resize(static_cast<std::size_t>(result.rows) *
                       static_cast<std::size_t>(result.inputs));
  // Oldest stored row first, as TesselTrain reads a table.
  for (int r = 0; r < result.rows; ++r) {
    const int slot = (table->GetFirst() + r) % table->GetNumRows();
    table->GetInputRow(slot, result.values.data() + static_cast<std::size_t>(r) * result.inputs);
    if (!result.labelled) continue;
    const TLabelList* list = nullptr;
    table->GetLabels(slot, list);
    result.labels.push_back(list != nullptr ? *list : TLabelList());
  }
  return result;
}

TArrayTable FromOtherFormat(const std::string& fileName, TFormat format) {
  if (!HoldsTable(format))
    throw TArrayFileError{fileName + ": the file holds a map (" + FormatName(format) +
                          "), not rows of data"};
  try {
    const std::unique_ptr<TRowSource> source = OpenTable(format, fileName, TTableOptions());
    TArrayTable result;
    result.inputs = source->Inputs();
    result.labelled = source->Labelled();
    TRow row;
    while (source->Next(row)) {
      if (result.rows == INT_MAX)
        throw TArrayFileError{fileName + ": more rows than a table holds"};
      ++result.rows;
      result.values.insert(result.values.end(), row.values.begin(), row.values.end());
      if (result.labelled) result.labels.push_back(std::move(row.labels));
    }
    return result;
  } catch (const TInterchangeError& e) {
    throw TArrayFileError{FileMessage(fileName, e)};
  }
}

}  // namespace

void CheckFiniteRows(const TRowBlock& rows) {
  for (int r = 0; r < rows.rows; ++r)
    for (int j = 0; j < rows.inputs; ++j)
      if (!std::isfinite(rows.Row(r)[j]))
        throw TArrayError{"X[" + std::to_string(r) + "] holds a value that is not a finite number", r};
}

bool IsLabelWord(const std::string& text) {
  if (text.empty()) return false;
  const std::optional<std::string> word = EncodeLabelToken(text);
  return word && *word == text;
}

TLabelList CheckedLabels(std::vector<TLabel> labels, const std::string& name, long long row) {
  for (const TLabel& label : labels) {
    const std::string where = name + "[" + std::to_string(row) + "]";
    if (!label.text || !IsLabelWord(*label.text))
      throw TArrayError{where + ": \"" + label.text.value_or("") +
                        "\" is not a label of a data set file: one word of the characters ! to ~ "
                        "other than , [ ] / * = < >"};
    if (!std::isfinite(label.weight))
      throw TArrayError{where + ": the weight of label \"" + *label.text +
                        "\" is not a finite number"};
  }
  // The data set reader merges a text that repeats within a row; so does this.
  TLabelList list;
  for (const TLabel& label : labels) list.AddLabel(label.Text(), label.weight);
  return list;
}

std::unique_ptr<Data> TableOf(const TRowBlock& rows, std::vector<TLabelList>* labels) {
  if (labels != nullptr && labels->size() != static_cast<std::size_t>(rows.rows))
    throw TArrayError{"labels has " + std::to_string(labels->size()) + " entries, X has " +
                      std::to_string(rows.rows) + " rows"};
  CheckFiniteRows(rows);
  std::unique_ptr<Data> table(new Data(rows.rows, rows.inputs, 0, labels != nullptr));
  for (int r = 0; r < rows.rows; ++r) {
    if (labels != nullptr)
      table->AppendRow(rows.Row(r), nullptr, std::move((*labels)[static_cast<std::size_t>(r)]));
    else
      table->AppendRow(rows.Row(r), nullptr, nullptr);
  }
  return table;
}

TArrayTable ReadArrayTable(const std::string& fileName) {
  TFormat format;
  try {
    format = SniffFormat(fileName);
  } catch (const TInterchangeError& e) {
    throw TArrayFileError{FileMessage(fileName, e)};
  }
  return format == TFormat::DataSet ? FromDataSetFile(fileName) : FromOtherFormat(fileName, format);
}

void WriteArrayTable(const std::string& fileName, const TRowBlock& rows,
                     std::vector<TLabelList>* labels) {
  const std::unique_ptr<Data> table = TableOf(rows, labels);
  if (FileTools().SaveDataSets(fileName.c_str(), table.get(), nullptr) != SUCCESS)
    throw TArrayFileError{fileName + ": cannot write the file"};
}

/*
 * Moves tables between files and the arrays of a caller, and turns library faults into TArrayError
 * for bad values and TArrayFileError for files. Reading streams rows from the opened source into
 * one block of doubles with the label lists beside it. Writing goes the other way: the rows and
 * lists are checked, built into a Data table and then saved. The checks come before the table is
 * built, so refused values never reach a file.
 */
#include "ArrayTable.h"

#include <climits>
#include <cmath>
#include <utility>

#include "Exception.h"
#include "Filer.h"
#include "DataSetStream.h"
#include "InputFile.h"
#include "LabelText.h"
#include "ParseTools.h"

namespace {

std::string FileMessage(const std::string& fileName, const TInterchangeError& e) {
  return (e.file.empty() ? fileName : e.file) + PlaceOf(e) + ": " + e.message;
}

// The fault as a TArrayFileError, with the file, line and column it names.
TArrayFileError FileError(const std::string& fileName, const TInterchangeError& e) {
  return TArrayFileError{FileMessage(fileName, e), e.file.empty() ? fileName : e.file, e.line, e.column};
}

// The TArrayFileErrors thrown inside the try have no base class, so they pass the handlers below
// unchanged.
TArrayTable ReadTable(const std::string& fileName) {
  TTableOptions options;
  options.dropOutputs = true;  // the inputs and labels of a data set's first table
  try {
    const TOpenedTable table = OpenTable(fileName, options);
    TRowSource& source = *table.rows;
    // Only a data set source is asked for its first table; for a source of another kind the cast
    // gives null and the check is passed over.
    if (const auto* set = dynamic_cast<const TDataSetSource*>(&source); set != nullptr && !set->Table1())
      throw TArrayFileError{fileName + ": no table: its header gives no inputs, outputs or labels", fileName};
    TArrayTable result;
    result.inputs = source.Inputs();
    result.labelled = source.Labelled();
    TRow row;
    while (source.Next(row)) {
      // Tested before the increment, because `rows` is an int and going past INT_MAX would be
      // undefined.
      if (result.rows == INT_MAX)
        throw TArrayFileError{fileName + ": more rows than a table holds", fileName};
      ++result.rows;
      // Rows are laid end to end, so input j of row r is found at r * inputs + j.
      result.values.insert(result.values.end(), row.values.begin(), row.values.end());
      if (result.labelled) result.labels.push_back(std::move(row.labels));
    }
    return result;
  } catch (const TKindError& e) {
    throw TArrayFileError{fileName + ": the file " + e.message, fileName};
  } catch (const TInterchangeError& e) {
    throw FileError(fileName, e);
  } catch (const TException& e) {
    // The message of a TException is optional, so a general text takes its place when there is
    // none.
    throw TArrayFileError{fileName + ": " + e.message.value_or("table error"), fileName};
  }
}

}  // namespace

// Stops at the first bad row and passes its index on in the error. With no rows or no inputs
// nothing is dereferenced, so a null `values` passes.
void CheckFiniteRows(const TRowBlock& rows) {
  for (int r = 0; r < rows.rows; ++r)
    for (int j = 0; j < rows.inputs; ++j)
      if (!std::isfinite(rows.Row(r)[j]))
        throw TArrayError{std::string(rows.name) + "[" + std::to_string(r) +
                              "] holds a value that is not a finite number", r};
}

// A text is a word only if encoding leaves it as it is; one that would need changing, such as "x
// y" with its blank, is refused rather than altered.
bool IsLabelWord(const std::string& text) {
  if (text.empty()) return false;
  const std::optional<std::string> word = EncodeLabelToken(text);
  return word && *word == text;
}

// Checks the whole row before building the list. A label without a text is refused like an empty
// one and shown as "" in the message.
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
  // For example a 1, b 2, a 3 becomes a 4, b 2.
  for (const TLabel& label : labels) list.AddLabel(label.Text(), label.weight);
  return list;
}

// Both checks come before the first move, so a refusal leaves the caller's lists intact. After
// success they have been moved from and must not be read as labels again.
std::unique_ptr<Data> TableOf(const TRowBlock& rows, std::vector<TLabelList>* labels) {
  if (labels != nullptr && labels->size() != static_cast<std::size_t>(rows.rows))
    throw TArrayError{"labels has " + std::to_string(labels->size()) + " entries, " + rows.name + " has " +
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

TArrayTable ReadArrayTable(const std::string& fileName) { return ReadTable(fileName); }

void WriteArrayTable(const std::string& fileName, const TRowBlock& rows,
                     std::vector<TLabelList>* labels) {
  // A header of no inputs and no labels is no table: no reader takes it back.
  if (rows.inputs == 0 && labels == nullptr)
    throw TArrayError{"X has no columns and there are no labels: the file would hold no table, which no "
                      "reader takes"};
  // Built in full before the file is touched, so bad values throw without writing. The lists in
  // `labels` are used up by this.
  const std::unique_ptr<Data> table = TableOf(rows, labels);
  if (FileTools().SaveDataSets(fileName.c_str(), table.get(), nullptr) != SUCCESS)
    throw TArrayFileError{fileName + ": cannot write the file"};
}

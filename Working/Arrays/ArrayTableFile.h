#ifndef TESSEL_ARRAYS_ARRAYTABLEFILE_H
#define TESSEL_ARRAYS_ARRAYTABLEFILE_H

// A table in any format the tools read (a data set, CSV, SOM_PAK data, an
// ESOM .lrn with its .cls; gzip data and pipes alike) read into arrays with
// the tools' table options, through the one opener they use, so the same
// file and options give the rows, labels and keys TesselTrain reads.

#include <optional>
#include <string>
#include <vector>

#include "ArrayTable.h"
#include "CsvFile.h"
#include "Label.h"

// One table option as the caller names it (`keyword`, "skip_lines") and as
// the tools do (`option`, "--skip-lines"), with its value in the tools'
// words, or none where it is not given (it then only names the option in
// messages, which may speak of options not given).
struct TTableArgument {
  std::string keyword;
  std::string option;
  std::optional<std::string> value;
};

struct TArrayTableFile {
  int rows = 0;
  int inputs = 0;
  std::vector<double> values;  // rows * inputs, row after row
  bool labelled = false;       // the table has labels; then one list per row
  std::vector<TLabelList> labels;
  bool keyed = false;  // rows carry keys (a CSV key column, an ESOM .lrn); then one per row
  std::vector<std::string> keys;
  // The names of the input columns, one per input, as a CSV header or an
  // ESOM .lrn names line gives them; empty where the file names none.
  std::vector<std::string> names;
  std::vector<std::string> notes;  // what the tools would tell the user (left-out columns, dropped rows)
};

// Reads `fileName` with the given `arguments` applied in order by ApplyTableOption and
// `header` for a CSV (THeader::Detect: the tools' default). Throws
// TArrayError for an option the tools refuse, with their message, and
// TArrayFileError naming the file, line and column for a fault in the file;
// in both the tools' option names are replaced by the keywords.
TArrayTableFile ReadArrayTableFile(const std::string& fileName, const std::vector<TTableArgument>& arguments,
                                   THeader header = THeader::Detect);

#endif

#include "TrainingRows.h"

#include <sys/stat.h>

#include <climits>
#include <memory>

#include "DataSetRows.h"
#include "Filer.h"
#include "NewMap.h"

namespace {

[[noreturn]] void Refuse(std::string message) { throw TUsageError{std::move(message)}; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The inputs of a file in another table format, row by row into the set.
TTrainingSet LoadForeignRows(const std::string& fileName, const TTableOptions& options) {
  const std::string file = "data file " + Quoted(fileName);
  try {
    const TFormat format = SniffFormat(fileName);
    if (!HoldsTable(format))
      Refuse(file + " holds a map (" + FormatName(format) + "), not rows of data");
    const std::unique_ptr<TRowSource> source = OpenTable(format, fileName, options);
    std::vector<double> values;
    TRow row;
    long long rows = 0;
    while (source->Next(row)) {
      if (++rows > INT_MAX) Refuse(file + " has more rows than a map can be trained on");
      values.insert(values.end(), row.values.begin(), row.values.end());
    }
    return TTrainingSet(static_cast<int>(rows), source->Inputs(), std::move(values));
  } catch (const TInterchangeError& e) {
    Refuse((e.file.empty() ? file : "data file " + Quoted(e.file)) + PlaceOf(e) + ": " + e.message);
  }
}

// The first table's inputs; outputs, labels and a second table are dropped.
// Read in chunks on `threads` threads, as Tessel reads its label file: the
// rows, and every fault with its line, are the whole-file reader's.
TTrainingSet LoadDataSetRows(const std::string& fileName, int threads) {
  const std::string file = "data file " + Quoted(fileName);
  std::vector<double> values;
  long long rows = 0;
  int inputs = 0;
  try {
    const std::unique_ptr<TDataSetRows> table = TDataSetRows::Open(fileName.c_str(), threads);
    if (!table) Refuse("cannot open " + file);
    inputs = table->Table1() ? table->Inputs() : 0;
    const std::size_t width = static_cast<std::size_t>(table->Width());
    TDataSetRows::TBlock block;
    while (table->Next(block)) {
      if (inputs == 0) continue;
      for (int r = 0; r < block.rows; ++r) {
        const double* row = block.numbers.data() + static_cast<std::size_t>(r) * width;
        values.insert(values.end(), row, row + inputs);
      }
      rows += block.rows;
    }
  } catch (const FileTools::Error& e) {
    Refuse(file + ", line " + std::to_string(e.line) + ": " + e.message);
  }
  if (inputs == 0) Refuse(file + " has no input columns");
  if (rows == 0) Refuse(file + " has no rows");
  return TTrainingSet(static_cast<int>(rows), inputs, std::move(values));
}

// The rows of a data set file, or of a file in another table format told
// apart by its content. Throws TUsageError with what is wrong with the file.
TTrainingSet LoadRows(const std::string& fileName, const TTableOptions& options, int threads) {
  const std::string file = "data file " + Quoted(fileName);
  // Only a regular file is looked at first: the bytes of a pipe would be
  // gone, so a pipe is read as a data set, as it always was.
  TFormat format = TFormat::DataSet;
  struct stat info {};
  if (stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    try {
      format = SniffFormat(fileName);
    } catch (const TInterchangeError&) {
      // Left to the data set reader, which reports a file it cannot open.
    }
  }
  TTrainingSet set = format == TFormat::DataSet ? LoadDataSetRows(fileName, threads) : LoadForeignRows(fileName, options);
  if (set.Rows() == 0) Refuse(file + " has no rows");
  const int bad = set.FirstNonFiniteRow();
  if (bad >= 0) Refuse(file + ": row " + std::to_string(bad + 1) + " holds a value too large for a double");
  if (!(set.SquaredSpan() < kMaxSquaredSpan))
    Refuse(file + ": the values lie too far apart to measure distances between them; scale the data");
  return set;
}

}  // namespace

TTrainingSet ReadTrainingRows(const std::string& fileName, const TTableOptions& options,
                              int threads) {
  return LoadRows(fileName, options, threads);
}


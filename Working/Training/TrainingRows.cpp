#include "TrainingRows.h"

#include <climits>
#include <memory>

#include "InputFile.h"
#include "NewMap.h"

namespace {

[[noreturn]] void Refuse(std::string message) { throw TUsageError{std::move(message)}; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The first table's inputs of a file in any table format told apart by its
// content; a data set's outputs, labels and second table are dropped. A data
// set file is read in chunks on `threads` threads, as Tessel reads its label
// file: the rows, and every fault with its line, are the whole-file
// reader's. Throws TUsageError with what is wrong with the file.
TTrainingSet LoadRows(const std::string& fileName, TTableOptions options, int threads,
                      std::vector<std::string>* notes) {
  const std::string file = "data file " + Quoted(fileName);
  options.threads = threads;
  options.dropOutputs = true;
  std::vector<double> values;
  long long rows = 0;
  int inputs = 0;
  try {
    const TOpenedTable table = OpenTable(fileName, options);
    inputs = table.rows->Inputs();
    rows = table.rows->TakeInputs(values, INT_MAX);
    if (notes != nullptr)
      for (const std::string& note : InputOnlyNotes(*table.rows)) notes->push_back(file + ": " + note);
    if (rows > INT_MAX) Refuse(file + " has more rows than a map can be trained on");
  } catch (const TOpenError&) {
    Refuse("cannot open " + file);
  } catch (const TKindError& e) {
    Refuse(file + " " + e.message);
  } catch (const TInterchangeError& e) {
    Refuse("data file " + Quoted(e.file.empty() ? fileName : e.file) + PlaceOf(e) + ": " + e.message);
  }
  if (inputs == 0) Refuse(file + " has no input columns");
  if (rows == 0) Refuse(file + " has no rows");
  TTrainingSet set(static_cast<int>(rows), inputs, std::move(values));
  const int bad = set.FirstNonFiniteRow();
  if (bad >= 0) Refuse(file + ": row " + std::to_string(bad + 1) + " holds a value too large for a double");
  if (!(set.SquaredSpan() < kMaxSquaredSpan))
    Refuse(file + ": the values lie too far apart to measure distances between them; scale the data");
  return set;
}

}  // namespace

TTrainingSet ReadTrainingRows(const std::string& fileName, const TTableOptions& options,
                              int threads, std::vector<std::string>* notes) {
  return LoadRows(fileName, options, threads, notes);
}


/*
 * Gathers what a picture of a map shows, from arrays or files, and writes the picture or page to a
 * file. ArrayPictureSummary starts from the codebook and adds map labels, projected rows and
 * clusters to one TMapSummary, in that order; SaveArrayPicture draws such a summary as text and
 * stores it. The helpers between them turn the faults of the shared routines into TArrayError for
 * arguments in memory and TArrayFileError for files, so a caller meets only the error that fits
 * its source.
 */
#include "ArrayPicture.h"

#include <memory>
#include <utility>

#include "ClusterFile.h"
#include "Data.h"
#include "Exception.h"
#include "Filer.h"
#include "OutputFile.h"
#include "ParseTools.h"
#include "RowSource.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The length is compared first, since the unsigned subtraction would wrap for a shorter text.
  // The match is case-sensitive, and "map.svgz" does not end in ".svg".
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Rows in memory handed out as a table's rows are.
class TBlockRows : public TRowSource {
 public:
  // Keeps a reference and a pointer, not copies, so the block and the labels must outlive this
  // object. Null labels mean unlabelled rows.
  TBlockRows(const TRowBlock& rows, const std::vector<TLabelList>* labels)
      : rows_(rows), labels_(labels) {}
  int Inputs() const override { return rows_.inputs; }
  bool Labelled() const override { return labels_ != nullptr; }
  bool Next(TRow& row) override {
    if (next_ >= rows_.rows) return false;
    row.values.assign(rows_.Row(next_), rows_.Row(next_) + rows_.inputs);
    // Without labels the list is set to empty, so a row object used again does not keep the labels
    // of an earlier row.
    row.labels = labels_ != nullptr ? (*labels_)[static_cast<std::size_t>(next_)] : TLabelList();
    ++next_;
    return true;
  }
  void Rewind() override { next_ = 0; }

 private:
  const TRowBlock& rows_;
  const std::vector<TLabelList>* labels_;
  int next_ = 0;
};

std::string MapFileMessage(const std::string& file, const TSummaryFault& f, const std::string& what) {
  // Rows count from 1 here, and 0 means the fault belongs to no single row, so the row is then
  // left out of the message.
  return file + (f.row > 0 ? ", row " + std::to_string(f.row) : std::string()) + ": " + f.message +
         "; it does not belong to " + what;
}

void TakeMapFile(TMapSummary& summary, const std::string& file) {
  // Stays a raw pointer during loading because LoadDataSet fills it through its address. Both
  // handlers delete it, which does nothing while it is still null.
  Data* first = nullptr;
  int status = 0;
  try {
    status = FileTools().LoadDataSet(file.c_str(), &first);
  } catch (const FileTools::Error& e) {
    delete first;
    throw TArrayFileError{file + ", line " + std::to_string(e.line) + ": " + e.message, file, e.line};
  } catch (const TException& e) {
    delete first;
    throw TArrayFileError{file + ": " + e.message.value_or("table error"), file};
  }
  // From here the table is owned, so each throw below frees it.
  const std::unique_ptr<Data> table(first);
  if (status == FILE_OPEN_ERROR) throw TArrayFileError{file + ": cannot open the file", file};
  if (status != SUCCESS || !table)
    throw TArrayFileError{file + ": not a map file: it must hold one table of one row per unit", file};
  try {
    TakeMapTable(summary, *table);
  } catch (const TSummaryFault& f) {
    throw TArrayFileError{MapFileMessage(file, f, "this map"), file};
  }
}

// Puts the label lists into the form of a map table, one row per unit with its grid coordinates as
// inputs, so that TakeMapTable serves labels from memory and from a file alike.
void TakeMapLabels(TMapSummary& summary, const TArrayMap& map, const std::vector<TLabelList>& lists) {
  if (static_cast<long long>(lists.size()) != map.Units())
    throw TArrayError{"map has " + std::to_string(lists.size()) + " label lists, the map " +
                      std::to_string(map.Units()) + " units"};
  const int dims = static_cast<int>(map.Grid().size());
  std::vector<int> cell(static_cast<std::size_t>(dims));
  std::vector<double> coordinates;
  coordinates.reserve(static_cast<std::size_t>(map.Units()) * dims);
  for (int unit = 0; unit < map.Units(); ++unit) {
    map.Coordinates(unit, cell.data());
    // On a 3 x 4 grid, unit 5 adds the values 1 and 1.
    coordinates.insert(coordinates.end(), cell.begin(), cell.end());
  }
  // TableOf takes a pointer to lists it may change, so it gets a copy and the caller's lists stay
  // as they are.
  std::vector<TLabelList> copied = lists;
  const std::unique_ptr<Data> table =
      TableOf(TRowBlock(coordinates.data(), map.Units(), dims, "map"), &copied);
  try {
    TakeMapTable(summary, *table);
  } catch (const TSummaryFault& f) {
    throw TArrayError{"map: " + f.message};
  }
}

void ProjectBlock(TMapSummary& summary, const TArrayMap& map, const TRowBlock& rows,
                  const std::vector<TLabelList>* labels, bool takeLabels) {
  if (rows.inputs != map.Inputs())
    throw TArrayError{std::string(rows.name) + " has " + std::to_string(rows.inputs) +
                      " columns, the map takes " + std::to_string(map.Inputs()) + " inputs"};
  if (labels != nullptr && static_cast<long long>(labels->size()) != rows.rows)
    throw TArrayError{"labels has " + std::to_string(labels->size()) + " entries, " + rows.name +
                      " has " + std::to_string(rows.rows) + " rows"};
  // Must come before the projection: the handler below words every TSummaryFault as a row too far
  // from the units, which would mislead for a value that is not finite.
  CheckFiniteRows(rows);
  TBlockRows source(rows, labels);
  try {
    ProjectRows(summary, source, takeLabels);
  } catch (const TSummaryFault& f) {
    // The fault counts rows from 1 and array messages count from 0, so a fault in row 5 is
    // reported as index 4.
    throw TArrayError{std::string(rows.name) + "[" + std::to_string(f.row - 1) +
                          "] lies too far from every unit: no unit is nearer than the winner "
                          "rule's limit of 1e30",
                      f.row - 1};
  }
}

// Accepts one cluster number per unit, from 0 up without gaps. For three units, {0, 1, 1} passes,
// while {0, 2, 2} is refused because the highest is 2 and cluster 1 has no unit.
std::vector<int> ClustersOf(const TArrayMap& map, const std::vector<long long>& given) {
  const long long units = map.Units();
  if (static_cast<long long>(given.size()) != units)
    throw TArrayError{"clusters has " + std::to_string(given.size()) + " entries, the map " +
                      std::to_string(units) + " units"};
  std::vector<bool> used(static_cast<std::size_t>(units), false);
  long long highest = -1;
  for (std::size_t unit = 0; unit < given.size(); ++unit) {
    const long long c = given[unit];
    // Checked before the number is used as an index. Being below the unit count, which is an int,
    // it also fits the int vector returned at the end.
    if (c < 0 || c >= units)
      throw TArrayError{"clusters[" + std::to_string(unit) + "] is " + std::to_string(c) +
                            ", not a whole number from 0 to " + std::to_string(units - 1),
                        static_cast<long long>(unit)};
    used[static_cast<std::size_t>(c)] = true;
    if (c > highest) highest = c;
  }
  for (long long c = 0; c < highest; ++c)
    if (!used[static_cast<std::size_t>(c)])
      throw TArrayError{"the clusters run up to " + std::to_string(highest) +
                        " but no unit is in cluster " + std::to_string(c)};
  return std::vector<int>(given.begin(), given.end());
}

}  // namespace

TMapSummary ArrayPictureSummary(const TArrayMap& map, const TArrayPictureSources& sources) {
  TMapSummary summary = SummarizeMap(map.Codebook());
  // The rows' own labels are taken for the map only when neither a map file nor map labels were
  // given.
  const bool mapGiven = !sources.mapFile.empty() || sources.mapLabels != nullptr;
  if (!sources.mapFile.empty()) TakeMapFile(summary, sources.mapFile);
  if (sources.mapLabels != nullptr) TakeMapLabels(summary, map, *sources.mapLabels);
  if (sources.rows != nullptr) {
    // Names may be left out; when given, there must be one per column of the rows.
    if (!sources.inputNames.empty() &&
        static_cast<long long>(sources.inputNames.size()) != sources.rows->inputs)
      throw TArrayError{"the names are not one per input"};
    summary.inputNames = sources.inputNames;
    ProjectBlock(summary, map, *sources.rows, sources.rowLabels,
                 !mapGiven && sources.rowLabels != nullptr);
  }
  if (!sources.clusterFile.empty()) {
    try {
      summary.clusters = ReadClusterFile(sources.clusterFile, summary.codebook);
    } catch (const TInterchangeError& e) {
      // The error may name a file itself; if it does not, the cluster file is the one at fault.
      const std::string file = e.file.empty() ? sources.clusterFile : e.file;
      throw TArrayFileError{file + PlaceOf(e) + ": " + e.message, file, e.line, e.column};
    }
  }
  // Comes after the cluster file, so clusters given in memory replace those read from it.
  if (sources.clusters != nullptr) summary.clusters = ClustersOf(map, *sources.clusters);
  return summary;
}

void SaveArrayPicture(const std::string& fileName, const TMapSummary& summary,
                      const TPictureOptions& options) {
  const bool html = EndsWith(fileName, ".html");
  const bool compressed = EndsWith(fileName, ".svgz");
  if (!html && !compressed && !EndsWith(fileName, ".svg"))
    throw TArrayError{fileName +
                      ": the name must end in .svg (a picture), .svgz (the picture compressed) "
                      "or .html (a page)"};
  // The whole text is drawn before the output is opened, so a refused drawing leaves an existing
  // file untouched.
  std::string text;
  try {
    text = html ? DrawHtml(summary, options) : DrawSvg(summary, options);
  } catch (const TPictureRefusal& r) {
    throw TArrayError{r.message};
  }
  TOutputFile target(fileName, compressed);
  if (!target.Ok())
    throw TArrayFileError{fileName + ": cannot create the file (is the folder there and writable?)", fileName};
  target.Stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  // Prepare comes before Place, so a failed write is reported before the new file is put in place
  // of an earlier one.
  if (!target.Prepare())
    throw TArrayFileError{fileName + ": cannot write the file (is the disk full?)", fileName};
  if (!target.Place())
    throw TArrayFileError{fileName + ": cannot put the new file in place of the earlier one", fileName};
}

#include "ClusterFile.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>
#include <utility>

#include "CsvFile.h"
#include "DataSetStream.h"
#include "InputFile.h"
#include "MapGrid.h"
#include "NumberText.h"

// A cluster file read back is any table whose rows are the map's units:
//
//   row     = coordinates cluster
//   cluster = the row's one label (a data set, a labelled CSV, an .lrn's
//             .cls), or else one value past the coordinates (a CSV as
//             TesselCluster writes it, whose columns are all numbers, or
//             SOM_PAK data)
//
// a whole number from 0 to the units less one. Faults of a row name its line
// in a CSV, its number elsewhere (a data set row may span lines, and its
// reader does not say where each begins).

namespace {

// The grid coordinates of unit `unit`, the last varying fastest.
std::vector<int> CoordinatesOf(const std::vector<int>& grid, int unit) {
  std::vector<int> at(grid.size());
  for (std::size_t d = grid.size(), rest = static_cast<std::size_t>(unit); d-- > 0;) {
    at[d] = static_cast<int>(rest % static_cast<std::size_t>(grid[d]));
    rest /= static_cast<std::size_t>(grid[d]);
  }
  return at;
}

void AppendInt(std::string& out, long long value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

std::string CoordinateText(const std::vector<double>& values, std::size_t count) {
  std::string text;
  for (std::size_t d = 0; d < count && d < values.size(); ++d) {
    if (d > 0) text += ' ';
    AppendNumber(text, values[d]);
  }
  return text;
}

// The units with their clusters as rows, for the data set writer.
class TClusterRows : public TRowSource {
 public:
  TClusterRows(const TCodebook& codebook, const std::vector<int>& clusters)
      : grid_(codebook.Grid()), clusters_(clusters) {}
  int Inputs() const override { return static_cast<int>(grid_.size()); }
  bool Labelled() const override { return true; }
  bool Next(TRow& row) override {
    if (next_ >= clusters_.size()) return false;
    const std::vector<int> at = CoordinatesOf(grid_, static_cast<int>(next_));
    row.values.assign(at.begin(), at.end());
    std::string label;
    AppendInt(label, clusters_[next_]);
    row.labels = TLabelList(label.c_str(), 1.0);
    ++next_;
    return true;
  }
  void Rewind() override { next_ = 0; }

 private:
  const std::vector<int>& grid_;
  const std::vector<int>& clusters_;
  std::size_t next_ = 0;
};

void CheckClusters(const TCodebook& codebook, const std::vector<int>& clusters) {
  if (codebook.Grid().empty() && codebook.Units() > 0)
    ThrowInterchange("the map has no grid, so its units have no coordinates to write");
  if (static_cast<long long>(clusters.size()) != codebook.Units())
    ThrowInterchange(std::to_string(clusters.size()) + " clusters given for a map of " +
                     std::to_string(codebook.Units()) + " units");
  for (const int c : clusters)
    if (c < 0 || c >= codebook.Units()) ThrowInterchange("a cluster number outside 0 .. the units less one");
}

void WriteCsvClusters(const TCodebook& codebook, const std::vector<int>& clusters, std::ostream& out) {
  const std::vector<int>& grid = codebook.Grid();
  std::string text;
  for (const std::string& name : GridCoordinateNames(static_cast<int>(grid.size()))) text += name + ',';
  text += "cluster\n";
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    for (const int at : CoordinatesOf(grid, static_cast<int>(i))) {
      AppendInt(text, at);
      text += ',';
    }
    AppendInt(text, clusters[i]);
    text += '\n';
    if (text.size() > (1u << 16)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) ThrowInterchange("cannot write the file");
}

// The line a CSV's `row`th row (from 1) begins on, found by splitting the
// file's records again as the source split them; 0 when it cannot be told.
long long CsvRowLine(const std::string& path, const TCsvSource& csv, long long row) {
  const std::unique_ptr<TBufferedReader> in = OpenFileInput(path)();
  if (!in) return 0;
  TCsvRecords records(*in, ',', csv.SplitsAtBlanks(), 0);
  std::vector<std::string_view> fields;
  for (long long r = csv.HasHeader() ? -1 : 0; r < row; ++r)
    if (!records.Next(fields)) return 0;
  return records.Line();
}

// Where a row lies, for the messages about it: its line where the format
// tells it (a CSV), else its number in the message.
class TRowPlace {
 public:
  TRowPlace(const TRowSource& rows, std::string path)
      : csv_(dynamic_cast<const TCsvSource*>(&rows)), path_(std::move(path)) {}
  [[noreturn]] void Fault(long long row, const std::string& message, int column = 0) const {
    const long long line = csv_ ? CsvRowLine(path_, *csv_, row) : 0;
    if (line > 0) ThrowInterchange(message, line, column);
    ThrowInterchange("row " + std::to_string(row) + ": " + message, 0, column);
  }

 private:
  const TCsvSource* csv_;
  std::string path_;
};

// The cluster a row gives, per the grammar above; `units` bounds it.
int ClusterOfRow(const TRow& row, bool labelled, std::size_t dims, int units, long long number,
                 const TRowPlace& place) {
  const std::string range = "a whole number from 0 to " + std::to_string(units - 1);
  if (!labelled) {
    const double value = row.values[dims];
    if (!(std::isfinite(value) && value == std::floor(value) && value >= 0 && value < units)) {
      std::string got;
      AppendNumber(got, value);
      place.Fault(number, "its cluster " + got + " is not " + range, static_cast<int>(dims) + 1);
    }
    return static_cast<int>(value);
  }
  if (row.labels.count != 1 || row.labels.labels[0].text == std::nullopt)
    place.Fault(number, row.labels.count == 0 ? std::string("it has no cluster number")
                                              : "it has " + std::to_string(row.labels.count) +
                                                    " labels; a cluster file gives each unit one");
  const std::string& text = *row.labels.labels[0].text;
  const auto cluster = ParseIntegerText(text, 0, units - 1);
  if (!cluster) place.Fault(number, "its cluster \"" + text + "\" is not " + range);
  return static_cast<int>(*cluster);
}

std::vector<int> ReadClusters(TRowSource& rows, const TCodebook& codebook, const TRowPlace& place) {
  const std::vector<int>& grid = codebook.Grid();
  const std::size_t dims = grid.size();
  const int units = codebook.Units();
  const bool labelled = rows.Labelled();
  const std::size_t width = labelled ? dims : dims + 1;
  if (static_cast<std::size_t>(rows.Inputs()) != width)
    ThrowInterchange(labelled ? "its rows hold " + std::to_string(rows.Inputs()) +
                                    " coordinates, the map's grid has " + std::to_string(dims) + " dimensions"
                              : "its rows hold " + std::to_string(rows.Inputs()) +
                                    " numbers and no label; a cluster file of this map has " +
                                    std::to_string(dims) + " coordinates and the cluster");

  // Counted first, so that a cluster file of a map of another size says so
  // rather than where its first row strays.
  const long long count = rows.Count();
  if (count != units)
    ThrowInterchange("it has " + std::to_string(count) + " rows, the map " + std::to_string(units) + " units");

  std::vector<int> clusters;
  clusters.reserve(static_cast<std::size_t>(units));
  TRow row;
  long long number = 0;
  while (rows.Next(row)) {
    ++number;
    if (number > units)
      ThrowInterchange("it has more rows than the map's " + std::to_string(units) + " units");
    const int unit = static_cast<int>(number - 1);
    const std::vector<int> at = CoordinatesOf(grid, unit);
    for (std::size_t d = 0; d < dims; ++d)
      if (!(row.values[d] == at[d])) {
        std::vector<double> expected(at.begin(), at.end());
        place.Fault(number, "unit " + std::to_string(unit) + " of the map lies at " + CoordinateText(expected, dims) +
                                ", the row says " + CoordinateText(row.values, dims));
      }
    clusters.push_back(ClusterOfRow(row, labelled, dims, units, number, place));
  }
  if (number != units)
    ThrowInterchange("it has " + std::to_string(number) + " rows, the map " + std::to_string(units) + " units");

  std::vector<bool> used(static_cast<std::size_t>(units), false);
  int highest = -1;
  for (const int c : clusters) {
    used[static_cast<std::size_t>(c)] = true;
    if (c > highest) highest = c;
  }
  for (int c = 0; c < highest; ++c)
    if (!used[static_cast<std::size_t>(c)])
      ThrowInterchange("its clusters run up to " + std::to_string(highest) + " but no unit is in cluster " +
                       std::to_string(c));
  return clusters;
}

}  // namespace

void WriteClusterFile(const TCodebook& codebook, const std::vector<int>& clusters, TFormat format,
                      std::ostream& out) {
  CheckClusters(codebook, clusters);
  if (format == TFormat::Csv) {
    WriteCsvClusters(codebook, clusters, out);
    return;
  }
  if (format != TFormat::DataSet)
    ThrowInterchange(std::string("a cluster file is written as dataset or csv, not ") + FormatName(format));
  TClusterRows rows(codebook, clusters);
  WriteDataSetFile(rows, out);
}

std::vector<int> ReadClusterFile(const std::string& fileName, const TCodebook& codebook) {
  try {
    TOpenedTable table = OpenTable(fileName, TTableOptions{});
    return ReadClusters(*table.rows, codebook, TRowPlace(*table.rows, table.input.Path()));
  } catch (const TKindError& e) {
    TInterchangeError error{"it " + e.message + ": a cluster file is a table of the map's units", 0, 0, fileName};
    throw error;
  } catch (TInterchangeError& e) {
    if (e.file.empty()) e.file = fileName;
    throw;
  }
}

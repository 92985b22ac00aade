/*
 * Checks the map pictures by feeding one tiny map through each kind of source and comparing hits,
 * SVG text, messages and file bytes. The fixture's rows become a summary directly, then go through
 * BuildMap to per-unit lists and on to a map file, and the pictures must agree. A second test
 * hands in one wrong source at a time and compares the exact message. The last writes files by
 * name and holds them against what DrawSvg and DrawHtml return in memory.
 */
#include "ArrayPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

// One input on a 2 x 3 grid, four rows of it labelled.
struct Small {
  // Members are initialised in declaration order, so `weights` must stay above `map` and `values`
  // above `rows`, which take their data pointers. `rows` only borrows, so the vector must outlive
  // it.
  std::vector<double> weights = {0, 3, 7, 1, 5, 12};
  TArrayMap map{6, 1, weights.data(), {2, 3}};
  std::vector<double> values = {0.2, 6.5, 11, 0.1};
  TRowBlock rows{values.data(), 4, 1};
  std::vector<TLabelList> labels = {TLabelList("a", 1.0), TLabelList("b", 2.0), TLabelList("a", 1.0),
                                    TLabelList("c", 1.0)};
};

// The U-matrix is on in each call, so there is something to draw even with hits and labels off.
std::string Svg(const TMapSummary& summary, bool hits, bool labels) {
  TPictureOptions options;
  options.umatrix = true;
  options.hits = hits;
  options.labels = labels;
  return DrawSvg(summary, options);
}

// Returns "" when nothing is thrown, which matches no expected message. A TArrayFileError is not
// caught here and fails the test as an exception.
std::string ErrorOf(const TArrayMap& map, const TArrayPictureSources& sources) {
  try {
    ArrayPictureSummary(map, sources);
  } catch (const TArrayError& e) {
    return e.message;
  }
  return "";
}

// Binary mode keeps line ends as written, so the comparison is byte for byte. A file that does not
// open gives "".
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The rows' labels, the map table they make and that table as a map file
// give the same picture; the rows count hits one each, the table by weight.
TEST(ArrayPicture, RowsListsAndMapFilesGiveOnePicture) {
  Small s;
  TArrayPictureSources fromRows;
  fromRows.rows = &s.rows;
  fromRows.rowLabels = &s.labels;
  const TMapSummary rows = ArrayPictureSummary(s.map, fromRows);
  // The values 0.2 and 0.1 are nearest to unit 0 (weight 0), 6.5 to unit 2 (weight 7) and 11 to
  // unit 5 (weight 12).
  EXPECT_EQ((std::vector<double>{2, 0, 1, 0, 0, 1}), rows.hits);

  std::vector<TLabelList> lists;
  const std::unique_ptr<Data> table = s.map.BuildMap(s.rows, s.labels);
  for (int unit = 0; unit < 6; ++unit) {
    const TLabelList* list = nullptr;
    table->GetLabels(unit, list);
    // A unit without labels still gets an empty list, since the position in `lists` is the unit's
    // number and the count must be 6.
    lists.push_back(list != nullptr ? *list : TLabelList());
  }
  TArrayPictureSources fromLists;
  fromLists.mapLabels = &lists;
  const std::string file = TempPath("small.map");
  SaveMapTable(file, *table);
  TArrayPictureSources fromFile;
  fromFile.mapFile = file;
  // Hits are left out here because they differ by source: unit 2 has 1 from the rows but 2 from
  // the lists, the weight of b.
  EXPECT_EQ(Svg(rows, false, true), Svg(ArrayPictureSummary(s.map, fromLists), false, true));
  EXPECT_EQ(Svg(ArrayPictureSummary(s.map, fromLists), true, true),
            Svg(ArrayPictureSummary(s.map, fromFile), true, true));
  EXPECT_EQ((std::vector<double>{2, 0, 2, 0, 0, 1}), ArrayPictureSummary(s.map, fromFile).hits);  // b weighs 2
  // With the map given, the rows give the hits and the map the labels.
  fromFile.rows = &s.rows;
  fromFile.rowLabels = &s.labels;
  EXPECT_EQ(rows.hits, ArrayPictureSummary(s.map, fromFile).hits);
  std::remove(file.c_str());
}

TEST(ArrayPicture, RefusesWhatIsNotTheMaps) {
  Small s;
  const std::vector<TLabelList> five(5);
  const std::vector<long long> skipping = {0, 0, 2, 2, 0, 0}, outside = {0, 0, 6, 0, 0, 0}, short4 = {0, 1, 2, 3};
  // Finite, so the refusal expected is the one for distance and not the one for a value that is
  // not finite.
  const std::vector<double> far = {1e200};
  const TRowBlock farRow(far.data(), 1, 1);
  // Each helper sets a single source, so a message can come only from that one. The sources keep
  // pointers, and the vectors above live until the loop is done.
  const auto lists = [](const std::vector<TLabelList>* given) {
    TArrayPictureSources sources;
    sources.mapLabels = given;
    return sources;
  };
  const auto rowsOf = [](const TRowBlock* given) {
    TArrayPictureSources sources;
    sources.rows = given;
    return sources;
  };
  const auto clusters = [](const std::vector<long long>* given) {
    TArrayPictureSources sources;
    sources.clusters = given;
    return sources;
  };
  struct Case {
    TArrayPictureSources sources;
    std::string message;
  } cases[] = {
      {lists(&five), "map has 5 label lists, the map 6 units"},
      {rowsOf(&farRow),
       "X[0] lies too far from every unit: no unit is nearer than the winner rule's limit of 1e30"},
      {clusters(&skipping), "the clusters run up to 2 but no unit is in cluster 1"},
      {clusters(&outside), "clusters[2] is 6, not a whole number from 0 to 5"},
      {clusters(&short4), "clusters has 4 entries, the map 6 units"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, ErrorOf(s.map, c.sources));
}

TEST(ArrayPicture, SavesAsTheNameSays) {
  Small s;
  // Without any source the summary rests on the map alone, which is enough for a U-matrix.
  const TMapSummary summary = ArrayPictureSummary(s.map, {});
  TPictureOptions options;
  options.umatrix = true;
  const std::string svg = TempPath("small.svg"), html = TempPath("small.html");
  SaveArrayPicture(svg, summary, options);
  SaveArrayPicture(html, summary, options);
  EXPECT_EQ(DrawSvg(summary, options), FileText(svg));
  EXPECT_EQ(DrawHtml(summary, options), FileText(html));
  std::remove(svg.c_str());
  std::remove(html.c_str());
  EXPECT_THROW(SaveArrayPicture(TempPath("small.png"), summary, options), TArrayError);
  options.umatrix = false;
  EXPECT_THROW(SaveArrayPicture(svg, summary, options), TArrayError);  // nothing to draw
}

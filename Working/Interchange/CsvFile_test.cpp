#include "CsvFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TableText_test.h"
#include "TestFiles.h"

namespace {

// The input `text` through a buffer of `bufferSize` bytes (0: the text in
// memory at once), so that refills fall everywhere in it.
std::unique_ptr<TBufferedReader> Reader(const std::string& text, std::size_t bufferSize) {
  if (bufferSize == 0) return std::make_unique<TBufferedReader>(text);
  const std::string path = TempPath("records.csv");
  WriteFileText(path, text);
  return TBufferedReader::Open(path.c_str(), bufferSize);
}

// The records as "line:<field><field> ".
std::string Records(const std::string& text, char delimiter = ',', std::size_t bufferSize = 0) {
  const std::unique_ptr<TBufferedReader> in = Reader(text, bufferSize);
  TCsvRecords records(*in, delimiter);
  std::vector<std::string> fields;
  std::string out;
  while (records.Next(fields)) {
    out += std::to_string(records.Line()) + ":";
    for (const std::string& f : fields) out += "<" + f + ">";
    out += " ";
  }
  return out;
}

long long Counted(const std::string& text, std::size_t bufferSize) {
  const std::unique_ptr<TBufferedReader> in = Reader(text, bufferSize);
  return TCsvRecords(*in, ',').CountRest();
}

struct RecordCase { const char* input; const char* records; };
class CsvRecordsTest : public testing::TestWithParam<RecordCase> {};
// Counting skips the splitting, so it is held to the records Next finds.
TEST_P(CsvRecordsTest, SplitsRecordsAsRfc4180Does) {
  const std::string expected = GetParam().records;
  const long long records = std::count(expected.begin(), expected.end(), ':');
  const bool bom = std::string(GetParam().input).rfind("\xEF\xBB\xBF", 0) == 0;
  for (const std::size_t bufferSize : {0, 1, 2, 3, 7}) {
    // The byte order mark is looked for in the first buffer, which holds it
    // whenever the file is larger than the mark; only a test's buffer is
    // smaller.
    if (bom && bufferSize > 0 && bufferSize < 3) continue;
    EXPECT_EQ(expected, Records(GetParam().input, ',', bufferSize))
        << GetParam().input << " buffer " << bufferSize;
    EXPECT_EQ(records, Counted(GetParam().input, bufferSize))
        << GetParam().input << " buffer " << bufferSize;
  }
}
INSTANTIATE_TEST_SUITE_P(Csv, CsvRecordsTest, testing::Values(
    RecordCase{"a,b\n1,2\n", "1:<a><b> 2:<1><2> "},
    RecordCase{"a,b\r\n1,2\r\n", "1:<a><b> 2:<1><2> "},
    RecordCase{"\xEF\xBB\xBF" "a,b\n1,2", "1:<a><b> 2:<1><2> "},
    RecordCase{"\"x,y\",\"say \"\"hi\"\"\"\n", "1:<x,y><say \"hi\"> "},
    RecordCase{"\"two\nlines\",b\n1,2\n", "1:<two\nlines><b> 3:<1><2> "},
    RecordCase{"\"crlf\r\ninside\",b\r\n", "1:<crlf\r\ninside><b> "},
    RecordCase{"x,\"a\n\nb\",\"\"\"\n\"\n\"c\"\r\n\"d\"", "1:<x><a\n\nb><\"\n> 5:<c> 6:<d> "},
    RecordCase{"a,,\n", "1:<a><><> "},
    RecordCase{"a,\n,\"\n\"\n", "1:<a><> 2:<><\n> "},
    RecordCase{"\n\na\n\r\n\nb", "3:<a> 6:<b> "},
    RecordCase{"5\"inch,x\"y\nz\"\n", "1:<5\"inch><x\"y> 2:<z\"> "},
    RecordCase{"\"\",x\n", "1:<><x> "},
    RecordCase{"a\rb,c\n", "1:<a\rb><c> "},
    RecordCase{"\r", "1:<\r> "},
    RecordCase{"\r\r\n\rx\n", "1:<\r> 2:<\rx> "},
    RecordCase{"\n\r\n", ""},
    RecordCase{"", ""}));

TEST(CsvRecords, ReportsBrokenQuotingWithLineAndColumn) {
  struct Case { const char* input; const char* error; };
  const Case cases[] = {
      {"a,b\n1,\"open\n\n", "a quoted field is not closed by the end of the file @2:2"},
      {"\"closed\"x,y\n", "text after the closing quote of a field @1:1"},
      {"a\n\"q\"\"\" z\n", "text after the closing quote of a field @2:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.error, ErrorOf([&] { Records(c.input); })) << c.input;
}

TEST(CsvRecords, OtherDelimiters) {
  EXPECT_EQ("1:<a,b><c> ", Records("a,b;c\n", ';'));
  EXPECT_EQ("1:<a b><c;d> ", Records("a b\tc;d\n", '\t'));
}

TEST(CsvRecords, RefusesAFieldOverTheLimit) {
  const std::string big(kMaxCsvField + 1, 'a');
  EXPECT_EQ("a field longer than 1048576 bytes @1:2", ErrorOf([&] { Records("x," + big); }));
}

std::string Table(const std::string& text, const TCsvOptions& options = {}) {
  TCsvSource source(OpenTextInput(text), options);
  return TableText(source);
}

TCsvOptions With(const char* columns, const char* label, const char* weight = "",
                 THeader header = THeader::Detect) {
  TCsvOptions o;
  o.columns = columns;
  o.label = label;
  o.weight = weight;
  o.header = header;
  return o;
}

TEST(CsvSource, ChoosesHeaderColumnsAndLabel) {
  struct Case { const char* input; TCsvOptions options; const char* table; };
  const Case cases[] = {
      // A header over numbers; the one text column is the label.
      {"x,y,name\n1,2,red\n3,4,\"navy blue\"\n", {}, "1 2 [red] | 3 4 [navy%20blue]"},
      // No header: the first row is data.
      {"1,2,red\n3,4,blue\n", {}, "1 2 [red] | 3 4 [blue]"},
      // Two text columns: no label by default, both left out of the inputs.
      {"a,b,c,d\n1,x,y,2\n", {}, "1 2 []"},
      // Numbers as class: a column named "label" wins, and "weight" weighs it.
      {"x,label,weight\n1,0,2\n2,1,\n", {}, "1 [0=2] | 2 [1]"},
      // Chosen by name and by number, ranges, order kept.
      {"a,b,c,d\n1,2,3,4\n", With("d,1-2", "none"), "4 1 2 []"},
      {"a,b,c,d\n1,2,3,4\n", With("1,2", "3", "4"), "1 2 [3=4]"},
      // scikit-learn's count line: forced to be a header and skipped.
      {"3,2,setosa,versicolor\n5.1,3.5,0\n4.9,3,1\n3,3,1\n", With("1-2", "3", "", THeader::Yes),
       "5.1 3.5 [0] | 4.9 3 [1] | 3 3 [1]"},
      // ... recognised as a header by itself, though it is wider than the rows.
      {"3,2,setosa,versicolor\n5.1,3.5,0\n4.9,3,1\n3,3,1\n", With("", "3"),
       "5.1 3.5 [0] | 4.9 3 [1] | 3 3 [1]"},
      // --no-header keeps a text first row as data.
      {"a,b\nc,d\n", With("", "1", "", THeader::No), ""},
      // An empty label cell is a row without a label.
      {"v,l\n1,a\n2,\n", {}, "1 [a] | 2 []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (std::string(c.table).empty()) {
      EXPECT_EQ("no input columns; choose them with --columns @0:0", ErrorOf([&] { Table(c.input, c.options); }));
      continue;
    }
    std::string got;
    EXPECT_EQ("no error", ErrorOf([&] { got = Table(c.input, c.options); }));
    EXPECT_EQ(c.table, got);
  }
}

TEST(CsvSource, RefusesMissingAndBadCellsNamingLineAndColumn) {
  struct Case { const char* input; TCsvOptions options; const char* error; };
  const Case cases[] = {
      {"a,b\n1,2\n3,\n", {},
       "a missing value (\"\"); a data set has no missing values, so fill it in or leave the row out @3:2"},
      {"a,b\n1,2\nNA,4\n", {},
       "a missing value (\"NA\"); a data set has no missing values, so fill it in or leave the row out @3:1"},
      {"a,b\n1,2\n3,NaN\n", {},
       "a missing value (\"NaN\"); a data set has no missing values, so fill it in or leave the row out @3:2"},
      {"a,b\n1,2\n3,x\n", With("a,b", ""), "\"x\" is not a number @3:2"},
      {"a,b\n1,2\n3,inf\n", {}, "\"inf\" is not a finite number @3:2"},
      {"a,b\n1,2\n3\n", {}, "1 fields where the first row has 2 @3:0"},
      {"a,b\n1,2\n\"x\ny\",3,4\n", {}, "3 fields where the first row has 2 @3:0"},
      {"a,b,l,w\n1,2,x,1\n1,2,y,z\n", With("", "l", "w"), "\"z\" is not a label weight @3:4"},
      {"a,b\n1,2\n", With("c", ""), "--columns: no column named \"c\" @0:0"},
      {"1,2\n", With("a", ""), "--columns: no header row, so give column numbers, not \"a\" @0:0"},
      {"a,b\n1,2\n", With("3", ""), "--columns: there is no column 3; the file has 2 @0:0"},
      {"a,b\n1,2\n", With("2-1", ""), "--columns: the range 2-1 runs backwards @0:0"},
      {"a,b\n1,2\n", With("1,2", "2"), "--columns: column 2 (\"b\") is the label or weight column @0:0"},
      {"a,b\n1,2\n", With("", "none", "b"), "--weight: a weight column needs a label column @0:0"},
      {"", {}, "the file holds no rows @0:0"},
      {"a,b\n", {}, "the file holds a header and no rows @0:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, ErrorOf([&] { Table(c.input, c.options); })) << c.input;
}

TEST(CsvSource, RefusesALabelTooLongForADataSet) {
  const std::string text = "v,l\n1," + std::string(FileTools::kBufferSize + 1, 'a') + "\n";
  EXPECT_EQ("a label longer than a data set can hold @2:2", ErrorOf([&] { Table(text); }));
}

// What the writer writes, the reader reads back to the same table: labels
// with blanks, quotes, delimiters and line breaks, weights, unlabelled rows.
TEST(CsvFile, WritesWhatItReadsBack) {
  const std::string text =
      "input1,input2,label,weight\n"
      "0.1,-2,\"a, \"\"b\"\"\",1\n"
      "1e+300,5e-324,\" lead\",0.5\n"
      "3,4,\"two\nlines\",2\n"
      "5,6,,\n"
      "7,8,50%,1\n";
  TCsvSource source(OpenTextInput(text), {});
  std::ostringstream out;
  WriteCsv(source, out);
  EXPECT_EQ(text, out.str());
}

TEST(CsvFile, WritesOneLinePerLabelAndTheChosenDelimiter) {
  struct TTwoRows : TRowSource {
    int next = 0;
    int Inputs() const override { return 2; }
    bool Labelled() const override { return true; }
    bool Next(TRow& row) override {
      if (next == 2) return false;
      row.values = {static_cast<double>(next), 0.5};
      row.labels = TLabelList();
      if (next++ == 0) {
        row.labels.AddLabel("red", 2.0);
        row.labels.AddLabel("dark%20red", 0.5);
      }
      return true;
    }
    void Rewind() override { next = 0; }
  } map;
  std::ostringstream out;
  WriteCsv(map, out, ';');
  EXPECT_EQ("input1;input2;label;weight\n0;0.5;red;2\n0;0.5;dark red;0.5\n1;0.5;;\n", out.str());
}

}  // namespace

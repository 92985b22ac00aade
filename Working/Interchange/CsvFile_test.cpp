/*
 * Holds the CSV reader, the CSV writer and the table source between them to exact expected text.
 * The record tests run TCsvRecords over a TBufferedReader and print each record with its starting
 * line; the source tests pass options to a TCsvSource and compare the table it yields, its notes
 * or its error. Errors are compared as "message @line:column", so wording and position are both
 * part of what is checked. The last tests send rows through WriteCsv and compare the bytes.
 */
#include "CsvFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TableText_test.h"
#include "TextLine.h"
#include "TestFiles.h"

namespace {

// The input `text` through a buffer of `bufferSize` bytes (0: the text in
// memory at once), so that refills fall everywhere in it.
std::unique_ptr<TBufferedReader> Reader(const std::string& text, std::size_t bufferSize) {
  // With no buffer size no file is involved. Any other size goes through a real file, because
  // refills happen only when the reader is opened on a path.
  if (bufferSize == 0) return std::make_unique<TBufferedReader>(text);
  const std::string path = TempPath("records.csv");
  WriteFileText(path, text);
  return TBufferedReader::Open(path.c_str(), bufferSize);
}

// The records as "line:<field><field> ".
std::string Records(const std::string& text, char delimiter = ',', std::size_t bufferSize = 0) {
  // The reader is declared before the records that read from it, so it is destroyed after them.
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

// CountRest counts from where the reader stands. On a fresh reader that is the whole text, so the
// result can be compared with the number of records Next finds.
long long Counted(const std::string& text, std::size_t bufferSize) {
  const std::unique_ptr<TBufferedReader> in = Reader(text, bufferSize);
  return TCsvRecords(*in, ',').CountRest();
}

// `records` is written in the format Records prints, and the expected count is derived from it as
// well.
struct RecordCase { const char* input; const char* records; };
class CsvRecordsTest : public testing::TestWithParam<RecordCase> {};
// Counting skips the splitting, so it is held to the records Next finds.
TEST_P(CsvRecordsTest, SplitsRecordsAsRfc4180Does) {
  const std::string expected = GetParam().records;
  // Each record prints exactly one colon, after its line number, so colons count records:
  // "1:<a><b> 2:<1><2> " gives 2 and an empty expectation gives 0. A case with a colon inside a
  // field would break this count.
  const long long records = std::count(expected.begin(), expected.end(), ':');
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  const bool bom = std::string(GetParam().input).rfind("\xEF\xBB\xBF", 0) == 0;
  // Size 0 reads from memory. Size 1 puts every byte in a refill of its own, so the pairs \r\n and
  // "" are split between two buffers; the larger sizes move the cuts to other places.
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

// The column is the number of the field, not a byte offset, and the line is where the record
// starts. The unclosed field in the first case runs on to the end of the file, yet it is reported
// at 2:2. In the third case the doubled quote belongs to the field, the next quote closes it, and
// the blank after that is the fault.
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

// Only the chosen delimiter splits. A comma is plain data under ';', and with a tab both the blank
// and the semicolon stay in their fields.
TEST(CsvRecords, OtherDelimiters) {
  EXPECT_EQ("1:<a,b><c> ", Records("a,b;c\n", ';'));
  EXPECT_EQ("1:<a b><c;d> ", Records("a b\tc;d\n", '\t'));
}

// One byte over the limit is enough to be refused. The message spells the limit out, so changing
// kMaxCsvField means changing this text too. The short field in front shows that the column names
// the long field.
TEST(CsvRecords, RefusesAFieldOverTheLimit) {
  const std::string big(kMaxCsvField + 1, 'a');
  EXPECT_EQ("a field longer than 1048576 bytes @1:2", ErrorOf([&] { Records("x," + big); }));
}

// Faults in the options and faults in the rows both leave this function as exceptions, so a test
// can wrap the one call in ErrorOf. In the text, rows are joined by " | ", labels stand in
// brackets with blanks as %20, and a weight follows its label, as in [0=2].
std::string Table(const std::string& text, const TCsvOptions& options = {}) {
  TCsvSource source(OpenTextInput(text), options);
  return TableText(source);
}

// Columns can be given by name, by number counted from 1, or as ranges, and the inputs keep the
// order given: "d,1-2" over the row 1,2,3,4 yields 4 1 2. The label "none" turns labels off, even
// where a column would otherwise be chosen.
TCsvOptions With(const char* columns, const char* label, const char* weight = "",
                 THeader header = THeader::Detect) {
  TCsvOptions o;
  o.columns = columns;
  o.label = label;
  o.weight = weight;
  o.header = header;
  return o;
}

// These cases fix what is chosen when the options leave it open, and that an explicit choice
// overrides it. The count line case appears twice, once with the header forced and once detected,
// and both must give the same table.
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
    // A case without a table expects an error instead. With the header turned off and column 1 as
    // label, "a,b\nc,d\n" has only the text column 2 left, so nothing remains to be an input.
    if (std::string(c.table).empty()) {
      EXPECT_EQ("no input columns; choose them with --columns @0:0", ErrorOf([&] { Table(c.input, c.options); }));
      continue;
    }
    std::string got;
    // ErrorOf returns "no error" when nothing is thrown. Building the table inside it turns an
    // unexpected exception into a readable mismatch, and the remaining cases still run.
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
      {"a,b\n1,2\n3\n", {}, "1 fields where the first row, on line 2, has 2 @3:0"},
      {"a,b\n1,2\n\"x\ny\",3,4\n", {}, "3 fields where the first row, on line 2, has 2 @3:0"},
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

// A key column: kept as each row's key as the file gives it, never an input
// nor the label; named by its header.
TEST(CsvSource, KeepsTheKeyColumnOutOfTheInputs) {
  // `result` is either the printed rows or the bare error message, so one table of cases covers
  // both outcomes.
  struct Case { const char* input; const char* key; const char* label; const char* result; };
  const Case cases[] = {
      // By name: a text key is not taken for the label, the one text column left.
      {"id,x,y,name\nr1,1,2,red\n\" r 2\",3,4,blue\n", "id", "", "id: r1 1 2 [red] |  r 2 3 4 [blue]"},
      // By number, a numeric key, no header.
      {"7,1,2\n8,3,4\n", "1", "", "key: 7 1 2 [] | 8 3 4 []"},
      {"id,x\n1,2\n", "3", "", "--key: there is no column 3; the file has 2"},
      {"id,x\n1,2\n", "name", "", "--key: no column named \"name\""},
      {"id,x,l\n1,2,a\n", "l", "l", "--key: the key column is the label column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TCsvOptions options;
    options.key = c.key;
    options.label = c.label;
    std::string result;
    // ErrorOf would append the position to the message. Catching the exception here compares the
    // message alone, whether the constructor or a later Next throws it.
    try {
      TCsvSource source(OpenTextInput(c.input), options);
      EXPECT_TRUE(source.Keyed());
      // The name comes from the header. In a file without one it is "key", as the second case
      // expects.
      result = source.KeyName() + ":";
      TRow row;
      // The key is printed as it was read. The quoted key " r 2" keeps its leading blank, which is
      // why the expected text has two blanks after the bar.
      for (bool first = true; source.Next(row); first = false)
        result += (first ? " " : " | ") + row.key + " " + RowText(row);
    } catch (const TInterchangeError& e) {
      result = e.message;
    }
    EXPECT_EQ(c.result, result);
  }
  // Naming the key column among the inputs is an error rather than being silently dropped from
  // them.
  TCsvOptions columns;
  columns.key = "id";
  columns.columns = "id,x";
  EXPECT_EQ("--columns: column 1 (\"id\") is the key column @0:0",
            ErrorOf([&] { Table("id,x\n1,2\n", columns); }));
  TCsvSource plain(OpenTextInput("x\n1\n"), TCsvOptions());
  EXPECT_FALSE(plain.Keyed());
}

// `split` decides whether `delimiter` counts as a demand. With Detect, a decimal comma makes ';'
// the delimiter although ',' is set here; with Delimiter, the same pair of commas is refused as a
// contradiction.
TCsvOptions Split(TSplit split, char delimiter = ',', char decimal = '.', long long skip = 0, const char* label = "") {
  TCsvOptions o;
  o.split = split;
  o.delimiter = delimiter;
  o.decimal = decimal;
  o.skipLines = skip;
  o.label = label;
  return o;
}

// Files that were once read wrongly without a word: each is now read right,
// refused naming line and column ("message @line:column"), or read with a
// note. `table` is the table, or the error; `notes` the notes joined by " / ".
TEST(CsvSource, MisreadsAreRefusedOrNoted) {
  // `notes` is compared only for cases that give a table; for an error the test stops at the
  // message.
  struct Case { const char* name; const char* input; TCsvOptions options; const char* table; const char* notes; };
  const TSplit D = TSplit::Detect, C = TSplit::Delimiter, W = TSplit::Whitespace;
  // The label suggested for a count line is the column after the counted ones: "3,2,a,b" announces
  // 2 columns and so suggests --label 3, and "5,3,x" suggests --label 4. Blank splitting is
  // detected only when the lines agree in width and hold no comma. "1 2" above "3 4 5" therefore
  // stays CSV with one text field to a line, which leaves no input column.
  const Case cases[] = {
      // R's write.csv2: decimal commas, ';' between fields.
      {"decimal comma without --decimal", "\"\";\"a\";\"b\"\n\"x\";13,2;236\n\"y\";10;263\n", Split(C, ';'),
       "\"13,2\" is a number with a decimal comma; --decimal , reads such numbers @2:2", ""},
      {"decimal comma with --decimal", "\"\";\"a\";\"b\"\n\"x\";13,2;236\n\"y\";10;263\n", Split(C, ';', ','),
       "13.2 236 [x] | 10 263 [y]", ""},
      {"--decimal , makes ; the delimiter", "a;b\n1,5;-2,25e1\n", Split(D, ',', ','), "1.5 -22.5 []", ""},
      {"--decimal , with --delimiter ,", "a;b\n1,5;2\n", Split(C, ',', ','),
       "--decimal ,: a comma cannot be both the decimal mark and the delimiter; give --delimiter ';' (or tab, or "
       "whitespace) with it @0:0",
       ""},
      {"a point under --decimal ,", "a;b\n1,5;2\n1.5;3\n", Split(C, ';', ','),
       "\"1.5\" is not a number; with --decimal , the decimal mark is a comma @3:1", ""},
      {"a decimal comma further down", "a;b\n1;2\n1,5;3\n", Split(C, ';'),
       "\"1,5\" is not a number; --decimal , reads a decimal comma @3:1", ""},
      {"with , between fields a quoted 1,000 is no decimal comma", "a,b\n\"1,000\",2\n", Split(D, ',', '.', 0, "none"),
       "2 []", ""},
      // scikit-learn's count lines.
      {"a count line over wider rows", "3,2,a,b\n1,2,0\n3,4,1\n5,6,0\n", {},
       "the header has 4 fields where the first row, on line 2, has 3; it looks like a count line (3 rows, 2 "
       "columns): --skip-lines 1 skips it, and --label 3 keeps the column after the counted ones (the target) out "
       "of the inputs @1:0",
       ""},
      {"the count line skipped", "3,2,a,b\n1,2,0\n3,4,1\n5,6,0\n", Split(D, ',', '.', 1, "3"),
       "1 2 [0] | 3 4 [1] | 5 6 [0]", ""},
      {"a count line as wide as the rows", "2,2,a\n1,2,0\n3,4,1\n", {},
       "the header looks like a count line (2 rows, 2 columns): --skip-lines 1 skips it, and --label 3 keeps the "
       "column after the counted ones (the target) out of the inputs (--header takes it as the header anyway) @1:0",
       ""},
      {"a count line padded with empty fields", "2,2,\nx,y,z\n1,2,3\n", {},
       "the first row looks like a count line (2 rows, 2 columns): --skip-lines 1 skips it, and --label 3 keeps the "
       "column after the counted ones (the target) out of the inputs @1:0",
       ""},
      {"the padded count line skipped", "2,2,\nx,y,z\n1,2,3\n", Split(D, ',', '.', 1), "1 2 3 []", ""},
      {"a count line taken for a row", "5,3,x\n1,2,y,4\n", {},
       "4 fields where the first row, on line 1, has 3; line 1 looks like a count line (5 rows, 3 columns): --skip-lines 1 "
       "skips it, and --label 4 keeps the column after the counted ones (the target) out of the inputs @2:0",
       ""},
      {"a header wider than the rows", "a,b,c\n1,2\n", {},
       "the header has 3 fields where the first row, on line 2, has 2; --header takes it as it is, --columns "
       "chooses the inputs @1:0",
       ""},
      {"a header narrower than the rows", "a,b\n1,2,3\n4,5,6\n", {},
       "the header has 2 fields where the first row, on line 2, has 3; --header takes it as it is, --columns "
       "chooses the inputs @1:0",
       ""},
      {"skipped lines are lines, quotes or not", "\"open\nx,y\n1,2\n", Split(D, ',', '.', 1), "1 2 []", ""},
      {"skipping past the end", "a\n", Split(D, ',', '.', 5), "the file holds no rows @0:0", ""},
      // Columns left out.
      {"two text columns left out", "a,b,c,d\n1,x,y,2\n", {}, "1 2 []",
       "note: columns 2 (\"b\") and 3 (\"c\") are not numbers on line 2 and are left out of the inputs; --columns "
       "chooses the inputs"},
      {"three without a header", "1,x,y,z,2\n3,p,q,r,4\n", {}, "1 2 [] | 3 4 []",
       "note: columns 2, 3 and 4 are not numbers on line 1 and are left out of the inputs; --columns chooses the "
       "inputs"},
      {"one beside a label column", "x,label,c\n1,a,b\n", {}, "1 [a]",
       "note: column 3 (\"c\") is not a number on line 2 and is left out of the inputs; --columns chooses the "
       "inputs"},
      // Whitespace-separated tables, as somoclu writes them.
      {"blanks recognised, comments and runs", "# somoclu\n0.1  0.2 0.3\n\n   0.4 0.5   0.6  \n# end, done\n", {},
       "0.1 0.2 0.3 [] | 0.4 0.5 0.6 []", ""},
      {"tabs and blanks when asked", "# c\n1\t\t2 3\r\n \t4 5\t6\n", Split(W), "1 2 3 [] | 4 5 6 []", ""},
      {"a header of names", "Chins Situps Jumps\n5 162 60\n2 110 60\n", {}, "5 162 60 [] | 2 110 60 []", ""},
      {"a quoted label with a blank", "x y name\n1 2 \"navy blue\"\n3 4 \"say \"\"hi\"\"\"\n", {},
       "1 2 [navy%20blue] | 3 4 [say%20\"hi\"]", ""},
      {"a comma keeps a file CSV", "1 2,3\n4 5,6\n", {}, "3 [1%202] | 6 [4%205]", ""},
      {"different widths keep a file CSV", "1 2\n3 4 5\n", {}, "no input columns; choose them with --columns @0:0", ""},
      {"a ragged row when asked", "1 2\n3 4 5\n", Split(W), "3 fields where the first row, on line 1, has 2 @2:0", ""},
      {"a quote not closed on its line", "1 \"b\n2 c\n", Split(W), "a quoted field is not closed by the end of the line @1:2",
       ""},
      {"text after a closing quote", "1 \"b\"c\n", Split(W), "text after the closing quote of a field @1:2", ""},
      {"decimal commas between blanks", "1,5 2\n3 4,25\n", Split(W, ',', ','), "1.5 2 [] | 3 4.25 []", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string table, notes;
    // Starting at -1 keeps a count that was never taken from matching a table of no rows.
    long long counted = -1, rows = 0;
    const std::string error = ErrorOf([&] {
      TCsvSource source(OpenTextInput(c.input), c.options);
      table = TableText(source);
      for (const std::string& note : source.Notes()) notes += (notes.empty() ? "" : " / ") + note;
      // Count is called after the table has been read, so it must give the rows of the whole file
      // and not those still to come. The Rewind after it puts the source back at the first row for
      // the loop that checks the number.
      counted = source.Count();
      source.Rewind();
      TRow row;
      while (source.Next(row)) ++rows;
    });
    if (error != "no error") {
      EXPECT_EQ(c.table, error);
      continue;
    }
    EXPECT_EQ(c.table, table);
    EXPECT_EQ(c.notes, notes);
    EXPECT_EQ(rows, counted) << "Count() is not the rows Next gives";
  }
}

// Looking for a blank-separated head reads whole lines, which have a limit a
// CSV record does not: a record past it is still read as CSV.
TEST(CsvSource, ReadsARecordLongerThanALineMayBe) {
  // Each field is one byte under the field limit, so no single field is refused. Seventeen of them
  // with sixteen commas make 17 * kMaxCsvField - 1 bytes.
  const std::string field = std::string(kMaxCsvField - 2, ' ') + "1";
  std::string record;
  for (int i = 0; i < 17; ++i) record += (i > 0 ? "," : "") + field;
  // If the line limit were raised past this record, the test would no longer reach the case it is
  // for, so it stops here.
  ASSERT_GT(record.size(), kMaxTextLine);
  TCsvSource source(OpenTextInput(record + "\n" + record + "\n"), TCsvOptions());
  // All 17 cells must be read as numbers despite their leading blanks, and a count of 2 shows that
  // the first record was taken as a row, not as a header.
  EXPECT_EQ(17, source.Inputs());
  EXPECT_EQ(2, source.Count());
}

TEST(CsvRecords, SplitsAtBlanksLineByLineThroughAnyBuffer) {
  const std::string text = "\xEF\xBB\xBF" "skipped \"\n# c\n a  \"b c\"\t\n\n\t#x\n1 2\r\n3";
  // The smallest file buffer is 3 bytes, which just holds the byte order mark.
  for (const std::size_t bufferSize : {0, 3, 5}) {
    const std::unique_ptr<TBufferedReader> in = Reader(text, bufferSize);
    TCsvRecords records(*in, ',', true, 1);
    std::vector<std::string> fields;
    std::string out;
    while (records.Next(fields)) {
      out += std::to_string(records.Line()) + ":";
      for (const std::string& f : fields) out += "<" + f + ">";
      out += " ";
    }
    EXPECT_EQ("3:<a><b c> 6:<1><2> 7:<3> ", out) << "buffer " << bufferSize;
    // The first reader is at its end by now, so counting needs a new one.
    const std::unique_ptr<TBufferedReader> again = Reader(text, bufferSize);
    EXPECT_EQ(3, TCsvRecords(*again, ',', true, 1).CountRest()) << "buffer " << bufferSize;
  }
}

TEST(CsvSource, RefusesALabelTooLongForADataSet) {
  // The label is one byte longer than kBufferSize. The error is the source's own message about
  // labels, not the one about long fields.
  const std::string text = "v,l\n1," + std::string(FileTools::kBufferSize + 1, 'a') + "\n";
  EXPECT_EQ("a label longer than a data set can hold @2:2", ErrorOf([&] { Table(text); }));
}

// What the writer writes, the reader reads back to the same table: labels
// with blanks, quotes, delimiters and line breaks, weights, unlabelled rows.
TEST(CsvFile, WritesWhatItReadsBack) {
  // The text is already in the writer's form, so reading and writing must give back the same
  // bytes. Quotes appear only where needed: around a delimiter, a quote, a leading blank or a line
  // break, but not for 50%. A row without a label leaves both the label and the weight empty.
  // 5e-324 is the smallest positive double, which tests that numbers keep their full precision.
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
    // Index of the row to give next, which also serves as that row's first input.
    int next = 0;
    int Inputs() const override { return 2; }
    bool Labelled() const override { return true; }
    bool Next(TRow& row) override {
      if (next == 2) return false;
      row.values = {static_cast<double>(next), 0.5};
      // The caller passes the same row again, so its labels are cleared first; otherwise row 1
      // would carry the labels of row 0.
      row.labels = TLabelList();
      // The increment happens on every call, but only row 0 gets labels, so row 1 covers the
      // unlabelled case.
      if (next++ == 0) {
        row.labels.AddLabel("red", 2.0);
        // A label list holds blanks as %20. The writer must turn this back into "dark red", which
        // needs no quotes because the blank is inside.
        row.labels.AddLabel("dark%20red", 0.5);
      }
      return true;
    }
    void Rewind() override { next = 0; }
  } map;
  std::ostringstream out;
  WriteCsv(map, out, ';');
  // The row with two labels becomes two lines with the same inputs, each with its own label and
  // weight.
  EXPECT_EQ("input1;input2;label;weight\n0;0.5;red;2\n0;0.5;dark red;0.5\n1;0.5;;\n", out.str());
}

}  // namespace

/*
 * Checks the .lrn and .cls reader against small texts held in memory, then the writer by sending
 * its own output through the reader and back. Tables are compared as one line of text, with each
 * row's label in brackets, and faults as a message followed by "@line:column".
 */
#include "EsomLrn.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TableText_test.h"

namespace {

// The type 0 column of 99s must not show up in a table, and the keys 1, 2, 5 leave a gap so that a
// key cannot be mistaken for a row number.
const char* const kLrn = "% 3\n% 4\n% 9\t1\t0\t1\n% Key\ta\tskip\tb\n1\t0.5\t99\t2\n2\t1\t99\t3\n5\t-1\t99\t4\n";

// An empty `cls` stands for no class file at all, not for an empty one.
std::string Table(const std::string& lrn, const std::string& cls) {
  TEsomLrnSource source(OpenTextInput(lrn), cls.empty() ? TOpenInput() : OpenTextInput(cls), "x.cls");
  return TableText(source);
}

TEST(EsomLrn, ReadsDataColumnsAndClassesBesideThem) {
  struct Case { const char* cls; const char* table; };
  const Case cases[] = {
      {"", "0.5 2 [] | 1 3 [] | -1 4 []"},
      {"% 3\n1\t1\n2\t2\n5\t1\n", "0.5 2 [1] | 1 3 [2] | -1 4 [1]"},
      {"% 3\n% 1 setosa 255 0 0\n% 2\tvirginica\n1\t1\n2\t2\n5\t0\n", "0.5 2 [setosa] | 1 3 [virginica] | -1 4 []"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table, Table(kLrn, c.cls)) << c.cls;
}

TEST(EsomLrn, KeepsEachRowsKey) {
  TEsomLrnSource source(OpenTextInput(kLrn), TOpenInput());
  EXPECT_TRUE(source.Keyed());
  std::string keys;
  TRow row;
  // Rewind runs after each pass, so the second pass shows that keys and row count start over.
  for (int pass = 0; pass < 2; ++pass, source.Rewind())
    while (source.Next(row)) keys += row.key + " ";
  EXPECT_EQ("1 2 5 1 2 5 ", keys);
}

TEST(EsomLrn, RefusesFaultsNamingLineColumnAndFile) {
  struct Case { const char* lrn; const char* cls; const char* error; };
  const Case cases[] = {
      {"% 2\n% 2\n% 9 1\n1 1\n", "", "the header gives 2 rows, the file holds 1 @5:0"},
      {"% 1\n% 2\n% 9 1\n1 1\n2 2\n", "", "more rows than the header's 1 @5:0"},
      {"% 1\n% 2\n% 1 1\n1 1\n", "", "exactly one key column (type 9) is needed @3:0"},
      {"% 1\n% 3\n% 9 1\n", "", "2 column types where the header gives 3 columns @3:0"},
      {"% 1\n% 2\n% 9 1\n1 NaN\n", "", "a missing value (\"NaN\"); a data set has no missing values @4:2"},
      {"% 1\n% 2\n% 9 1\nk 1\n", "", "the key must be a whole number @4:1"},
      {"% 9999\n% 2\n% 9 1\n", "", "the header gives 9999 rows, more than the file holds @1:0"},
      {"% 2\n% 2\n% 9 1\n1 1\n2 2\n", "% 2\n2 1\n1 1\n",
       "key 2 where the data file's row has key 1 (the class rows must follow the data rows) @2:1"},
      {"% 1\n% 2\n% 9 1\n1 1\n", "% 1\n", "the class file ends before the row of key 1 @2:0"},
  };
  for (const Case& c : cases) {
    std::string file;
    const std::string error = ErrorOf([&] {
      try {
        Table(c.lrn, c.cls);
      } catch (const TInterchangeError& e) {
        // The file name is picked up here because the text that ErrorOf returns does not include
        // it.
        file = e.file;
        throw;
      }
    });
    EXPECT_EQ(c.error, error) << c.lrn << c.cls;
    // The condition before "?" is the whole "or": "x.cls" is expected only where a class text is
    // given and the message speaks of a key.
    EXPECT_EQ(std::string(c.cls).empty() || error.find("key") == std::string::npos ? "" : "x.cls", file);
  }
}

std::pair<std::string, std::string> Write(TRowSource& source) {
  std::ostringstream lrn, cls;
  WriteEsomLrn(source, lrn, &cls);
  return {lrn.str(), cls.str()};
}

// .lrn + .cls -> table -> .lrn + .cls: our own files come back byte for byte.
TEST(EsomLrn, WritesWhatItReadsBack) {
  const std::string lrn = "% 3\n% 3\n% 9\t1\t1\n% Key\tinput1\tinput2\n1\t0.5\t2\n2\t1\t3\n3\t-1\t4\n";
  const std::string named = "% 3\n% 1\tsetosa\n% 2\tvirginica\n1\t1\n2\t2\n3\t0\n";
  // Classes 3 and 1 must come back as they are; numbering by first appearance would turn them into
  // 1 and 2.
  const std::string numbered = "% 3\n1\t3\n2\t1\n3\t0\n";
  for (const std::string& cls : {named, numbered}) {
    TEsomLrnSource source(OpenTextInput(lrn), OpenTextInput(cls));
    const auto [lrnBack, clsBack] = Write(source);
    EXPECT_EQ(lrn, lrnBack);
    EXPECT_EQ(cls, clsBack);
  }
}

}  // namespace

/*
 * Writes small CSV and ESOM files, reads them back through ReadArrayTableFile and compares values,
 * names, keys, labels and messages. The helpers build the full list of options, fill in the values
 * a case gives and turn a thrown fault into a text whose prefix tells its type. Each test removes
 * the files it wrote.
 */
#include "ArrayTableFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

// Every table option as the module names it, none given.
std::vector<TTableArgument> Keywords() {
  // The options without a value still matter: they let messages that mention them be put in
  // keywords.
  return {{"columns", "--columns", {}}, {"label", "--label", {}},       {"weight", "--weight", {}},
          {"key", "--key", {}},         {"delimiter", "--delimiter", {}}, {"decimal", "--decimal", {}},
          {"skip_lines", "--skip-lines", {}}, {"missing", "--missing", {}}};
}

// The options keep the order of Keywords() whatever the order of `given`, so the delimiter is
// applied before the decimal mark. A keyword that is not in the list is passed over silently.
std::vector<TTableArgument> With(const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<TTableArgument> arguments = Keywords();
  for (const auto& [keyword, value] : given)
    for (TTableArgument& argument : arguments)
      if (argument.keyword == keyword) argument.value = value;
  return arguments;
}

// The prefix tells the two error types apart, so a case checks who is at fault as well as the
// wording.
std::string FaultOf(const std::string& file, const std::vector<TTableArgument>& arguments) {
  try {
    ReadArrayTableFile(file, arguments);
  } catch (const TArrayError& e) {
    return "value: " + e.message;
  } catch (const TArrayFileError& e) {
    return "file: " + e.message;
  }
  return "no error";
}

TEST(ArrayTableFileTest, ReadsACsvWithTheToolsOptions) {
  const std::string file = TempPath("opts.csv");
  // The first line is there to be skipped. With "," as decimal mark "1,5" reads as 1.5, and the
  // columns are split at ";" without a delimiter being given.
  WriteFileText(file, "rows: 2\nid;a;b;kind\n7;1,5;2;x y\n8;-3;4,25;\n");
  const auto options = With({{"skip_lines", "1"}, {"decimal", ","}, {"key", "id"}, {"label", "kind"}});
  // Run first so that a fault shows up as its message rather than as an exception from the read
  // below.
  ASSERT_EQ("no error", FaultOf(file, options));
  const TArrayTableFile table = ReadArrayTableFile(file, options);
  EXPECT_EQ(2, table.rows);
  EXPECT_EQ((std::vector<double>{1.5, 2, -3, 4.25}), table.values);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), table.names);
  EXPECT_EQ((std::vector<std::string>{"7", "8"}), table.keys);
  ASSERT_TRUE(table.labelled);
  ASSERT_EQ(2u, table.labels.size());
  EXPECT_EQ(std::string("x%20y"), table.labels[0].begin()->Text());  // the word; the module unescapes it
  // The empty kind cell of the second row gives an empty list, not a missing one, so lists and
  // rows stay level.
  EXPECT_EQ(table.labels[1].begin(), table.labels[1].end());
  std::remove(file.c_str());
}

TEST(ArrayTableFileTest, ReadsAnEsomLrnWithItsNamesAndClasses) {
  const std::string lrn = TempPath("names.lrn");
  // The class file is looked for beside the .lrn under the same stem, so only the four characters
  // of the ending are exchanged.
  const std::string cls = lrn.substr(0, lrn.size() - 4) + ".cls";
  // The column types are 9 (key), 1, 0 and 1, so the column of 9s is left out and each row keeps
  // two values.
  WriteFileText(lrn, "# a comment\n% 2\n% 4\n% 9\t1\t0\t1\n% Key\tlength cm\tskip\twidth\n1\t0.5\t9\t2\n2\t1\t9\t3\n");
  // Only class 1 has a name. Row 2 is in class 2, so its label is the number itself, "2".
  WriteFileText(cls, "% 2\n% 1\tsmall\n1\t1\n2\t2\n");
  const TArrayTableFile table = ReadArrayTableFile(lrn, Keywords());
  EXPECT_EQ((std::vector<double>{0.5, 2, 1, 3}), table.values);
  EXPECT_EQ((std::vector<std::string>{"length cm", "width"}), table.names);
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), table.keys);
  ASSERT_EQ(2u, table.labels.size());
  EXPECT_EQ(std::string("small"), table.labels[0].begin()->Text());
  EXPECT_EQ(std::string("2"), table.labels[1].begin()->Text());
  std::remove(lrn.c_str());
  std::remove(cls.c_str());
}

TEST(ArrayTableFileTest, MessagesNameTheOptionsByTheirKeywords) {
  const std::string file = TempPath("faults.csv");
  WriteFileText(file, "a,b\n1,2\n3,x\n");
  const struct {
    std::vector<std::pair<std::string, std::string>> given;
    std::string message;
  } cases[] = {
      {{{"skip_lines", "-1"}}, "value: skip_lines: give a whole number of lines, not \"-1\""},
      {{{"delimiter", "ab"}}, "value: delimiter: give one character other than a quote or a line end, or \"tab\""},
      {{{"decimal", ","}, {"delimiter", ","}},
       "value: decimal ,: a comma cannot be both the decimal mark and the delimiter; give delimiter ';' (or tab, "
       "or whitespace) with it"},
      {{{"label", "c"}}, "file: " + file + ": label: no column named \"c\""},
      {{}, "file: " + file + ", line 3, column 2: \"x\" is not a number"},
  };
  // An option's bad value is a "value" fault, found before the file is opened. A label column "c"
  // is a "file" fault, as only the header shows that it does not exist.
  for (const auto& c : cases) EXPECT_EQ(c.message, FaultOf(file, With(c.given)));
  EXPECT_EQ("file: " + file + "-none: cannot open the file", FaultOf(file + "-none", Keywords()));
  std::remove(file.c_str());
}

}  // namespace

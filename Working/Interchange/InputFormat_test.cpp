/*
 * Checks the recognition of formats from content, their names, the table options and the notes of
 * row sources. Sniffing takes a file name, so each sample is written to a temporary file first,
 * while the notes are tested on sources opened straight from text. The option cases apply a
 * sequence to one TTableOptions and compare either the resulting state or the refusal, which lets
 * one table hold both.
 */
#include "InputFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace {

TEST(InputFormat, RecognisesTheFormatFromTheContent) {
  struct Case { const char* text; TFormat format; };
  // Several cases sit close together on purpose: "4 some words" is SOM_PAK data but "150 4" is
  // CSV, and a lone "3" turns into CSV when a byte order mark precedes it.
  const Case cases[] = {
      {"[FormatVersion = 1.0]\n[DataSet]\n", TFormat::DataSet},
      {"/* a map */\n[NeuralNetwork]\n", TFormat::Network},
      {"\n  [neuralnetwork]\n", TFormat::Network},
      {"% 150\n% 5\n", TFormat::EsomLrn},
      {"%3\n", TFormat::EsomLrn},
      {"% 10 12 1\n% 4\n", TFormat::EsomWts},
      {"#n a b\n3\n1 2 3 x\n", TFormat::SomPakData},
      {"3 rect 4 2 gaussian\n", TFormat::SomPakCodes},
      {"3 hexa 4 2 bubble\n", TFormat::SomPakCodes},
      {"4 some words\n", TFormat::SomPakData},
      {"150,4,setosa,versicolor,virginica\n", TFormat::Csv},
      {"150 4\n", TFormat::Csv},
      {"a,b\n1,2\n", TFormat::Csv},
      {"\xEF\xBB\xBF" "3\n", TFormat::Csv},
      {"", TFormat::Csv},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("sniffed");
    WriteFileText(path, c.text);
    // Comparing names rather than enum values makes a failure readable.
    EXPECT_STREQ(FormatName(c.format), FormatName(SniffFormat(path))) << c.text;
  }
}

// Each option as a command line gives it, then what it set or the refusal.
TEST(InputFormat, AppliesTheTableOptionsAndRefusesADecimalCommaDelimiter) {
  struct Case { std::vector<std::pair<std::string, std::string>> options; const char* result; };
  // The delimiter is shown even when it is not in use, so "blanks [,]" means that choosing
  // whitespace left the default comma untouched.
  const auto state = [](const TTableOptions& o) {
    const char* split = o.csv.split == TSplit::Detect ? "detect" : o.csv.split == TSplit::Delimiter ? "char" : "blanks";
    return std::string(split) + " [" + o.csv.delimiter + "] decimal " + o.csv.decimal + " skip " +
           std::to_string(o.csv.skipLines);
  };
  const Case cases[] = {
      {{}, "detect [,] decimal . skip 0"},
      {{{"--delimiter", "whitespace"}}, "blanks [,] decimal . skip 0"},
      {{{"--delimiter", "tab"}, {"--decimal", ","}}, "char [\t] decimal , skip 0"},
      {{{"--decimal", ","}, {"--skip-lines", "12"}}, "detect [,] decimal , skip 12"},
      {{{"--decimal", ","}, {"--delimiter", ","}},
       "--decimal ,: a comma cannot be both the decimal mark and the delimiter; give --delimiter ';' (or tab, or "
       "whitespace) with it"},
      {{{"--delimiter", ","}, {"--decimal", ","}},
       "--decimal ,: a comma cannot be both the decimal mark and the delimiter; give --delimiter ';' (or tab, or "
       "whitespace) with it"},
      {{{"--decimal", ";"}}, "--decimal: give . or , (the decimal mark of the numbers)"},
      {{{"--skip-lines", "-1"}}, "--skip-lines: give a whole number of lines, not \"-1\""},
      {{{"--skip-lines", "1x"}}, "--skip-lines: give a whole number of lines, not \"1x\""},
  };
  for (const Case& c : cases) {
    // Starts afresh for each case, so an option stored before a refusal cannot leak into the next
    // one.
    TTableOptions options;
    std::string result;
    try {
      for (const auto& [name, value] : c.options) EXPECT_TRUE(ApplyTableOption(name, value, options));
      result = state(options);
    } catch (const TInterchangeError& e) {
      result = e.message;
    }
    EXPECT_EQ(c.result, result);
  }
  TTableOptions options;
  // An unknown name is reported by the return value and not by a throw, so a caller can go on to
  // try it as another option.
  EXPECT_FALSE(ApplyTableOption("--quiet", "", options));
  EXPECT_TRUE(ApplyTableOption("--key", "id", options));
  EXPECT_EQ("id", options.csv.key);
  try {
    ApplyTableOption("--key", "", options);
    ADD_FAILURE() << "no error";
  } catch (const TInterchangeError& e) {
    EXPECT_EQ("--key needs a column", e.message);
  }
}

// Training keeps only the inputs, and says which weights it thereby drops.
TEST(InputFormat, InputOnlyNotesSayWeightsAreNotUsed) {
  TSomPakDataSource sompak(OpenTextInput("1\n1 a fixed=0,0\n2 b weight=2\n"), TMissing::Refuse);
  TRow row;
  // The rows must be read to the end first, since the qualifiers are met only on the way.
  while (sompak.Next(row)) {
  }
  const std::vector<std::string> notes = InputOnlyNotes(sompak);
  ASSERT_EQ(2u, notes.size());
  EXPECT_EQ("\"fixed=\" qualifiers are ignored: a data set cannot fix a row to a unit", notes[0]);
  EXPECT_EQ("note: line 3: \"weight=\" is not used here (nor on later lines): every row counts once", notes[1]);
  EXPECT_EQ(std::vector<std::string>{"\"fixed=\" qualifiers are ignored: a data set cannot fix a row to a unit"},
            SourceNotes(sompak));

  // No row is read here: the header alone tells which column holds weights. SourceNotes stays
  // empty because the weight note belongs to InputOnlyNotes.
  TCsvSource csv(OpenTextInput("x,label,weight\n1,a,2\n"), TCsvOptions());
  EXPECT_EQ(std::vector<std::string>{"note: column 3 (\"weight\") holds weights, which are not used here: every "
                                     "row counts once"},
            InputOnlyNotes(csv));
  EXPECT_TRUE(SourceNotes(csv).empty());
}

TEST(InputFormat, NamesEveryFormatBothWays) {
  // The bound is the last enumerator, so a format added after EsomNames is covered only if the
  // bound moves with it.
  for (int i = 0; i <= static_cast<int>(TFormat::EsomNames); ++i) {
    const auto format = static_cast<TFormat>(i);
    EXPECT_EQ(format, FormatNamed(FormatName(format)).value());
  }
  // Only a full name matches, not the beginning of one.
  EXPECT_FALSE(FormatNamed("sompak"));
}

}  // namespace

/*
 * Checks in-process, without opening any file, how arguments become a TClassifyLine and which
 * layout follows from them.
 */
#include "ClassifyCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ClassifyCommandTest, ParsesOptionsAndTellsTheLayout) {
  // "o.vis.gz" alone would mean vis, so the csv expected below shows that --to wins over the
  // extension.
  const TClassifyLine line = ParseClassifyLine(
      {"--map", "m.map", "--second", "--threads=3", "--label", "species", "--key", "2", "w.wts", "d.csv", "o.vis.gz",
       "--to", "csv"});
  EXPECT_EQ("m.map", line.mapFile);
  EXPECT_TRUE(line.second);
  EXPECT_EQ(3, line.threads);
  EXPECT_EQ("species", line.table.csv.label);
  EXPECT_EQ("2", line.table.csv.key);
  EXPECT_EQ("w.wts", line.weightFile);
  EXPECT_EQ("d.csv", line.dataFile);
  EXPECT_EQ("o.vis.gz", line.output);
  EXPECT_EQ(TAnswerFormat::Csv, AnswerFormatOf(line));

  struct Case {
    const char* output;
    TAnswerFormat format;
  };
  const Case cases[] = {{"a.vis", TAnswerFormat::Vis}, {"a.vis.gz", TAnswerFormat::Vis}, {"a.bm", TAnswerFormat::Bm},
                        {"a.csv", TAnswerFormat::Csv}, {"dir.vis/a", TAnswerFormat::Csv}, {"-", TAnswerFormat::Csv}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // Passing --threads keeps a TESSEL_THREADS set in the environment from affecting the result.
    EXPECT_EQ(c.format, AnswerFormatOf(ParseClassifyLine({"--threads", "1", "w", "d", c.output})));
  }
}

TEST(ClassifyCommandTest, HelpAndVersionWinOverFaults) {
  // The unknown option comes first, yet -h still counts.
  EXPECT_TRUE(ParseClassifyLine({"--bad", "-h"}).help);
  EXPECT_TRUE(ParseClassifyLine({"--version", "x"}).version);
}

}  // namespace

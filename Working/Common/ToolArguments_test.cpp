/*
 * Runs SplitArguments on short command lines with a fixed set of options and compares each
 * outcome, errors included, as one line of text.
 */
#include "ToolArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The split as one line: "help version | files | name=value ...".
std::string Split(const std::vector<std::string>& args) {
  try {
    const TToolArguments split =
        SplitArguments(args, {"--quiet", "--header"}, {"--grid", "--label"});
    // A "-" marks an absent help or version, so the places in the line stay fixed.
    std::string text =
        std::string(split.help ? "help" : "-") + (split.version ? " version" : " -") + " |";
    for (const std::string& f : split.files) text += " " + f;
    text += " |";
    // A flag's value is empty, so it shows as "--quiet=".
    for (const auto& [name, value] : split.options) text += " " + name + "=" + value;
    return text;
  } catch (const TArgumentError& e) {
    // As text, an error fits the same table as a split.
    return "error: " + e.message;
  }
}

TEST(ToolArgumentsTest, SplitsFilesOptionsAndValues) {
  struct Case {
    std::vector<std::string> args;
    const char* split;
  };
  // The empty lists after "help" and "version" show that those two end the split before "--bad" or
  // "x" is looked at.
  const Case cases[] = {
      {{"a", "--grid", "3x4", "b"}, "- - | a b | --grid=3x4"},
      {{"--grid=3x4", "--quiet", "a"}, "- - | a | --grid=3x4 --quiet="},
      {{"--label=", "-", "a"}, "- - | - a | --label="},  // "-" names standard input
      {{"--grid", "-2", "a"}, "- - | a | --grid=-2"},    // a value may start with "-"
      {{"a", "--", "--grid", "-x"}, "- - | a --grid -x |"},
      {{"--bad", "--help"}, "help - | |"},
      {{"--version", "x"}, "- version | |"},
      {{"--", "--help"}, "- - | --help |"},
      {{"--fast", "a"}, "error: unknown option '--fast'"},
      {{"-q"}, "error: unknown option '-q'"},
      {{"--quiet=yes"}, "error: --quiet takes no value"},
      {{"a", "--grid"}, "error: --grid needs a value"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.split, Split(c.args));
}

}  // namespace

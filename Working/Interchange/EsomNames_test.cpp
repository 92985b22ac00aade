/*
 * Checks the .names writer on CSV text held in memory, both for its output and for its refusal of
 * tables without labels.
 */
#include "EsomNames.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "CsvFile.h"

namespace {

// On an error the result also shows what had been written by then, so the empty quotes expected
// below prove that nothing was.
std::string Names(const char* csv, const char* label = "") {
  TCsvOptions options;
  options.label = label;
  TCsvSource source(OpenTextInput(csv), options);
  std::ostringstream out;
  try {
    WriteEsomNames(source, out);
  } catch (const TInterchangeError& e) {
    return "error: " + e.message + " after \"" + out.str() + "\"";
  }
  return out.str();
}

TEST(EsomNames, NamesEveryRowByItsKeyAndFirstLabel) {
  // A blank comes back as written; a tab would end the field, so it stays escaped.
  EXPECT_EQ("% 3\n1\tnavy blue\n2\t\n3\ta%09b\n", Names("x,label\n1,navy blue\n2,\n3,\"a\tb\"\n"));
  EXPECT_EQ("error: the table has no labels, so it has no names to write after \"\"", Names("x\n1\n2\n"));
  EXPECT_EQ("error: the table has no labels, so it has no names to write after \"\"",
            Names("x,label\n1,a\n", "none"));
}

}  // namespace

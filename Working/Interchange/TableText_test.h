#ifndef TESSEL_INTERCHANGE_TABLETEXT_TEST_H
#define TESSEL_INTERCHANGE_TABLETEXT_TEST_H

// A table as one readable string, so a test states a whole expected table in
// one line: "1 2 [red] | 3 4 [blue=2] | 5 6 []".

#include <gtest/gtest.h>

#include <string>

#include "NumberText.h"
#include "RowSource.h"

inline std::string RowText(const TRow& row) {
  std::string text;
  for (const double v : row.values) {
    AppendNumber(text, v);
    text += ' ';
  }
  text += '[';
  for (int i = 0; i < row.labels.count; ++i) {
    const TLabel& l = row.labels.labels[i];
    if (i > 0) text += ' ';
    text += l.text ? *l.text : "(none)";
    if (l.weight != 1.0) {
      text += '=';
      AppendNumber(text, l.weight);
    }
  }
  return text + ']';
}

inline std::string TableText(TRowSource& source) {
  std::string text;
  TRow row;
  source.Rewind();
  while (source.Next(row)) {
    if (!text.empty()) text += " | ";
    text += RowText(row);
  }
  return text;
}

// "message @line:column" of the error `step` throws, or "no error".
template <typename Step>
std::string ErrorOf(Step step) {
  try {
    step();
  } catch (const TInterchangeError& e) {
    return e.message + " @" + std::to_string(e.line) + ":" + std::to_string(e.column);
  }
  return "no error";
}

#endif

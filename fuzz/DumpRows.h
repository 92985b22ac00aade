#ifndef TESSEL_FUZZ_DUMPROWS_H
#define TESSEL_FUZZ_DUMPROWS_H

// The rows of a block as text, every number in hexadecimal and every label
// with its weight, so that two readings compare bit for bit as strings.

#include <cstddef>
#include <cstdio>
#include <string>

#include "DataSetRows.h"

inline void Dump(const TDataSetRows::TBlock& block, int width, std::string& out) {
  char text[40];
  for (int r = 0; r < block.rows; ++r) {
    for (int c = 0; c < width; ++c) {
      std::snprintf(text, sizeof text, "%a ",
                    block.numbers[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(c)]);
      out += text;
    }
    for (const TDataSetRows::TLabels* labels : {&block.labels1, &block.labels2}) {
      if (labels->rowStarts.size() <= static_cast<std::size_t>(r) + 1) continue;
      out += "[";
      for (int i = 0; i < labels->Count(r); ++i) {
        std::snprintf(text, sizeof text, "=%a ", labels->Weight(r, i));
        out += std::string(labels->Text(r, i)) + text;
      }
      out += "]";
    }
    out += "\n";
  }
}

#endif

/*
 * Writes a .names file in two passes over a labelled source, the first for the row count that
 * heads the file.
 */
#include "EsomNames.h"

#include <ostream>
#include <string>

#include "LabelText.h"

void WriteEsomNames(TRowSource& source, std::ostream& out) {
  if (!source.Labelled()) ThrowInterchange("the table has no labels, so it has no names to write");
  long long rows = 0;
  TRow row;
  source.Rewind();
  while (source.Next(row)) ++rows;
  out << "% " << rows << '\n';
  source.Rewind();
  std::string line;
  for (long long key = 1; source.Next(row); ++key) {
    line = std::to_string(key) + '\t';
    if (row.labels.count > 0 && row.labels.labels[0].text) {
      const std::string& text = *row.labels.labels[0].text;
      const std::string name = DecodeLabel(text);
      // The check is made on the decoded text, since the escaped form hides the very characters
      // that would break the line.
      line += name.find_first_of("\t\r\n") == std::string::npos ? name : text;
    }
    line += '\n';
    out << line;
  }
}

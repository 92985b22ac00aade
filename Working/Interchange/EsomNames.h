#ifndef TESSEL_INTERCHANGE_ESOMNAMES_H
#define TESSEL_INTERCHANGE_ESOMNAMES_H

// ESOM name files (.names), written from a labelled table:
//
//   "%" n                 the number of data rows
//   key TAB name          one line per data row
//
// Keys are the row numbers 1..n, the keys WriteEsomLrn and WriteEsomBm give
// the same rows. A row's name is its first label's text as CSV shows it
// (escapes turned back), or kept escaped where the text holds a tab or a line
// break, which would end the field; a row without a label has an empty name.

#include <iosfwd>

#include "RowSource.h"

// Reads the rows twice (the count first). Throws TInterchangeError "the
// table has no labels, so it has no names to write" for an unlabelled
// source, before writing anything.
void WriteEsomNames(TRowSource& source, std::ostream& out);

#endif

#ifndef TESSEL_FILEHANDLER_FILER_H
#define TESSEL_FILEHANDLER_FILER_H

// Data set files: one or two Data tables sharing one row count, in the block
// syntax. TDataSetReader (DataSetReader.h) reads them, TDataSetWriter
// (DataSetWriter.h) writes them, and FileTools' data set members
// (DataSetFile.cpp) hand the work to those two. This header holds what both
// directions share: the return codes, the table types, and which tables can
// form a file; it depends on neither direction.

#include "Data.h"
#include "Label.h"
#include "ParseTools.h"

// Return codes of the data set file operations.
enum {
  SUCCESS = 0,
  FILE_OPEN_ERROR = -81,  // cannot be opened for reading, or not be written in full
  BAD_HEADER = -82,       // header not acceptable, or a second table where one is wanted
  BAD_TABLES = -83,       // the tables cannot form a data set file
};

// The counts a pair of tables gives the header ("Labels" as -1), as the
// writer's Save and WriteRows both check them.
struct TTableCounts {
  long rows = -1, inputs = 0, expected = 0, generated = 0, errors = 0;
};

// SUCCESS, or BAD_TABLES for tables that cannot form a data set file. A
// labelled table with outputs asserts ("LngExpectedOutputs == 0"), a labelled
// second table with inputs too ("LngCalculatedOutputs == 0").
int CountTables(const Data* PtrDatFileData1, const Data* PtrDatFileData2, TTableCounts& c);

// Labels in place of columns that the other table's numbers follow: the
// reader's order (lists after every number) and the writer's (a list in the
// place of its columns) then disagree, so both refuse such layouts.
bool ListBeforeNumbers(bool labels1, bool labels2, long generated, long errors);

#endif

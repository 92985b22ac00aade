#ifndef TESSEL_FILEHANDLER_FILER_H
#define TESSEL_FILEHANDLER_FILER_H

// Data set files: one or two Data tables sharing one row count, in the block
// syntax. The operations are members of FileTools (ParseTools.h); this header
// adds their return codes and the table types they fill.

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

// The counts a pair of tables gives the header, as SaveDataSets and
// WriteDataRows both check them.
struct TTableCounts {
  long rows = -1, inputs = 0, expected = 0, generated = 0, errors = 0;
};

int CountTables(const Data* PtrDatFileData1, const Data* PtrDatFileData2, TTableCounts& c);

// Labels in place of columns that the other table's numbers follow.
bool ListBeforeNumbers(bool labels1, bool labels2, long generated, long errors);

#endif

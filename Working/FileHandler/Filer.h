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

#endif

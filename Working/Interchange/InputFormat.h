#ifndef TESSEL_INTERCHANGE_INPUTFORMAT_H
#define TESSEL_INTERCHANGE_INPUTFORMAT_H

// The file formats by name, telling them apart by content, and how a table
// is read: what TesselConvert, TesselTrain and TesselPlot share. Opening an
// input as a map or a table is InputFile.h's.

#include <optional>
#include <string>
#include <vector>

#include "CsvFile.h"
#include "RowSource.h"
#include "SomPakData.h"

// The last three are written only: best matches, a U-matrix and row names.
enum class TFormat { DataSet, Network, Csv, SomPakData, SomPakCodes, EsomLrn, EsomWts, EsomBm, EsomUmx, EsomNames };

// "dataset", "network", "csv", "sompak-data", "sompak-codes", "esom-lrn",
// "esom-wts", "esom-bm", "esom-umx", "esom-names".
const char* FormatName(TFormat format);
std::optional<TFormat> FormatNamed(const std::string& name);
// True for the formats that hold a table (rather than a map).
bool HoldsTable(TFormat format);

// The format of an input, from its first line that is not blank or a
// comment: the block syntax ("[" or "/*") is a data set or a network by its
// first block; a "%" line holding one number an ESOM .lrn, two or three an
// ESOM .wts; a line of a whole number alone, or followed by "rect"/"hexa" and
// the grid, a SOM_PAK data or codebook file (a line without a comma only);
// anything else CSV, which may still be read as a whitespace-separated table
// (CsvFile.h). Throws TInterchangeError when the file cannot be opened.
TFormat SniffFormat(const std::string& fileName);

// How to read a table, whatever its format.
struct TTableOptions {
  TCsvOptions csv;
  TMissing missing = TMissing::Refuse;
  int threads = 1;           // a data set file is read on this many threads
  bool dropOutputs = false;  // a data set's outputs and second table are left out, not refused
};

// Applies one table option of a command line: "--columns", "--label",
// "--weight", "--key" (a column), "--delimiter" (one character, "tab", or
// "whitespace" for runs of blanks), "--decimal" ("." or ","),
// "--skip-lines" (a whole number), "--missing" ("drop-row" or "refuse").
// False for any other name; a bad value throws TInterchangeError with the
// message, and so does "--decimal ," with "--delimiter ,", in either order.
bool ApplyTableOption(const std::string& name, std::string value, TTableOptions& options);

// Notes a source has for the user after a pass (SOM_PAK's ignored "fixed=",
// dropped rows; a CSV's columns left out of the inputs).
std::vector<std::string> SourceNotes(const TRowSource& source);

// The notes of a pass that keeps only the inputs, as training does: those
// of SourceNotes, and one where rows carried weights ("weight=", a weight
// column), which are then not used.
std::vector<std::string> InputOnlyNotes(const TRowSource& source);

#endif

#ifndef TESSEL_CONVERT_CONVERTCOMMAND_H
#define TESSEL_CONVERT_CONVERTCOMMAND_H

// The TesselConvert program: "TesselConvert [--from FORMAT] [--to FORMAT]
// [options] INPUT OUTPUT" turns a table or a map from one file format into
// another.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "InputFormat.h"

struct TConvertLine {
  bool help = false;
  bool version = false;
  std::optional<TFormat> from, to;
  TTableOptions table;
  bool hexagonalAsRect = false;
  bool quiet = false;  // --quiet: no notes
  std::string map;  // --map: the weight file that projects the rows (esom-bm)
  std::string input, output;
};

// A bad argument: `message` says which and why, without the program's name.
struct TConvertUsage {
  std::string message;
};

// Options and files may be mixed; "--" ends the options; a value follows its
// option as the next argument or after "=". The last of a repeated option
// counts. --help and --version win over everything else. Throws
// TConvertUsage.
TConvertLine ParseConvertLine(const std::vector<std::string>& args);

// The output format from the name where it is unambiguous: ".csv", ".cod",
// ".lrn", ".bm", ".umx", ".names". ".dat" and ".wts" are used by this system and by SOM_PAK or
// ESOM alike, so they, like any other name, need --to: thrown as
// TConvertUsage saying so.
TFormat FormatFromExtension(const std::string& fileName);

// The whole run: 0 on success, 1 otherwise. Help and version go to `out`;
// every message to `err`, starting "TesselConvert: " and naming the file,
// the line and, where known, the column. Nothing is written on success.
// The output file (and an .lrn's .cls) appears complete or not at all: a
// failure leaves an earlier file of that name as it was. An .lrn written
// without labels removes an older .cls beside it once the .lrn is in place;
// an .lrn whose .cls would be the output itself is refused before anything is
// written.
int RunTesselConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

#endif

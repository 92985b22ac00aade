#ifndef TESSEL_MAP_DRIVER_H
#define TESSEL_MAP_DRIVER_H

#include <cstddef>
#include <iosfwd>
#include <string>

class Data;
class TException;
class TKohonenNetwork;
class TMapBuilder;

// The run of "Tessel WeightFile LabelFile MapFile": load the map, load the
// labelled data set, map it, save the map table. Returns the exit status and
// writes nothing on success.
//
// Status 1, with nothing written to the map file, for: a wrong number of
// arguments (the usage line on `err`); a FileTools::Error from either reader
// (its message on `out`); a label file that cannot be opened or holds a
// second table ("cannot load data file <name>" on `err`); a caught
// TException (message, category, location, one line each, on `err`). Each
// of these gets one line on `err` naming the file: a label file that holds no
// table, a weight file that is not a Kohonen map, the faults the mapping
// finds in its input (see DescribeMapFault), and a label whose weights add up
// to more than a double holds (its map file could not be read back).
//
// A map file that cannot be created or written in full gives "cannot save to
// data file <name>" on `err` and status 1 as well, so that a script never
// takes a missing map for a result; the map file from before, if any, stays
// as it was.
//
// Assertions ("PtrKohCurrent != 0", "PtrDatInput != 0", "PtrDatMap != 0")
// guard the readers' and the mapping's promise to return an object or throw.
//
// The label file is read in chunks of about `chunkBytes` on DefaultThreads()
// threads (a TESSEL_THREADS that is not a positive whole number is refused
// with status 1); tests pass small chunks so that small files split too. The
// map file is the same for every setting.
//
// Running out of memory anywhere in the run is status 1 with one line on
// `err` naming both files, and no map file.
int RunTessel(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              std::size_t chunkBytes = std::size_t{1} << 20);

// The end of a successful mapping: the builder's table is written to
// `mapFile` (status 0), or, for a label whose weights add up to more than a
// double holds or a file that cannot be written, one line goes to `err`
// (status 1) and an earlier map file stays as it was.
int SaveMap(const TMapBuilder& builder, const char* labelFile, const char* mapFile,
            std::ostream& err);

// One line, without line end, for a record that BuildMap throws because of
// its input: the table's inputs differ from the map's, the table keeps no
// labels, a row has no winning unit (the record's "row" slot, counted from 1
// in the text), or the map is inconsistent. Empty for any other record.
std::string DescribeMapFault(const TException& e, const char* weightFile, const char* labelFile,
                             const TKohonenNetwork& map, const Data& table);
// The same for a label file streamed through the mapping: its inputs and the
// rows its header gives.
std::string DescribeMapFault(const TException& e, const char* weightFile, const char* labelFile,
                             const TKohonenNetwork& map, int tableInputs, long tableRows);

#endif

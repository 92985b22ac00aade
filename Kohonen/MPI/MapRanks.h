#ifndef TESSEL_MPI_MAPRANKS_H
#define TESSEL_MPI_MAPRANKS_H

#include <mpi.h>

#include <cstddef>
#include <iosfwd>

// How a run over ranks went, for tests and benchmarks.
struct TRanksReport {
  // The ranks gave up their shares (a fault in the files, a share they
  // could not read): rank 0 ran Tessel on the whole file alone.
  bool wholeFile = false;
  // Ranks whose first rows rank 0 read again because the rank's range did
  // not begin with a row (a row, comment or label list over the split).
  int stitched = 0;
  // The bytes of the label file that the readers of the ranks' rows went
  // over, all ranks and rank 0's readings again together.
  long long scanned = 0;
};

// "TesselMPI WeightFile LabelFile MapFile" on every rank of `comm`: the map
// file, each message and the status are those of Tessel for the same
// arguments and files, whatever the number of ranks. Every rank returns the
// status; only rank 0 writes to `out`, `err` and the map file.
//
// Each rank reads the rows that start in its own byte range of the label
// file's data section (split at line ends), on the guess that the range
// begins with a row, finds their winners on its threads (ThreadsPerRank)
// and keeps what they add to each unit as TLabelRuns. Rank 0 then checks the
// guesses in rank order against where each range's rows really begin, reads
// again the first rows of a range that began inside a row, comment or label
// list (the whole range where what the rank read after them does not hold
// either, or where a long comment made the rank give up its guess; a range
// that an earlier row covers counts nothing), and adds the ranks' labels to
// its own in rank order. A fault of the
// files, or anything else that keeps a rank from its share, makes rank 0 map
// the whole file as Tessel does, so that the outcome is Tessel's in every
// case. `chunkBytes` is the chunk of each rank's reading (tests force small
// ones).
int RunMapRanks(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                MPI_Comm comm, std::size_t chunkBytes = std::size_t{1} << 20,
                TRanksReport* report = nullptr);

#endif

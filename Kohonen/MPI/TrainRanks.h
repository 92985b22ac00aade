#ifndef TESSEL_MPI_TRAINRANKS_H
#define TESSEL_MPI_TRAINRANKS_H

#include <mpi.h>

#include <iosfwd>
#include <string>
#include <vector>

// "TesselMPI --train [options] DataFile WeightFile" on every rank of `comm`:
// batch training as TesselTrain trains, with TesselTrain's options, messages
// and status, and a weight file byte for byte TesselTrain's for the same
// options, whatever the number of ranks and threads. `args` are the
// arguments after --train. Every rank returns the status; only rank 0
// writes to `out`, `err` and the weight file. Online training is refused:
// each of its steps needs the one before.
//
// Rank 0 reads and checks the whole data file, chooses what the options
// leave open and initialises the map exactly as TesselTrain does (the
// principal axes need every row), then hands each rank its share of the
// rows, a run of about rows / K rows in file order, with the starting
// weights, and keeps only its own share. Each epoch every rank finds the
// winners of its rows on its threads and sums them per unit exactly
// (TLaneLayout, over the bit ranges of all ranks' columns); the integer
// sums and counts are added over the ranks, and every rank rounds them
// and updates its codebook alike. Per epoch the reductions to all ranks
// carry 16 x units x lanes + 8 x units + 8 bytes (lanes: of all inputs
// together, TLaneLayout::Lanes()), of which each rank sends and receives
// about twice. A fault anywhere is agreed on by all ranks before any of
// them goes on, so no rank waits for one that has stopped; a rank that
// cannot go on at all (no memory) ends the job through the program's
// MPI_Abort.
int RunTrainRanks(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  MPI_Comm comm);

#endif

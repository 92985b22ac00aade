/*
 * Starts MPI on each rank, picks one job from the first argument (help, version, training or
 * mapping) and hands that job's status back as the exit code. Help and version are printed by rank
 * 0 alone, while training and mapping run on every rank of MPI_COMM_WORLD. An exception on one
 * rank aborts the whole job.
 */
#include <mpi.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "MapRanks.h"
#include "Ranks.h"
#include "TemporaryFiles.h"
#include "TesselVersion.h"
#include "TrainRanks.h"

namespace {

const char* const kHelp =
    "Usage: mpirun -n K TesselMPI WeightFile LabelFile MapFile\n"
    "       mpirun -n K TesselMPI --train [options] DataFile WeightFile\n"
    "\n"
    "Tessel over MPI. Each of the K ranks reads its own byte range of the label\n"
    "file and finds the winners of its rows; rank 0 writes the map file, which is\n"
    "byte for byte the one Tessel writes, as is every message.\n"
    "With --train, batch training as TesselTrain trains (the same options),\n"
    "the rows shared among the ranks; the map is the same for every K.\n"
    "\n"
    "  --help      show this help\n"
    "  --version   show the version\n"
    "\n"
    "Each rank takes its share of the CPUs that the ranks on its node may use;\n"
    "TESSEL_THREADS caps the threads of each rank.\n";
const std::string kVersion = std::string("TesselMPI (Tessel) ") + kTesselVersion;

}  // namespace

int main(int argc, char** argv) {
  RemoveTemporaryFilesOnSignals();
  MPI_Init(&argc, &argv);
  int status = 1;
  try {
    const bool first = RankOf(MPI_COMM_WORLD) == 0;
    // Taken only when it is the sole argument: "--help" followed by anything else goes on to the
    // mapping run as an ordinary argument.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      if (first) std::cout << kHelp;
      status = 0;
    } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      if (first) std::cout << kVersion << '\n';
      status = 0;
    } else if (argc >= 2 && std::strcmp(argv[1], "--train") == 0) {
      // Drops the program name and "--train"; with nothing after them, argc is 2 and the list is
      // empty.
      status = RunTrainRanks(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                             MPI_COMM_WORLD);
    } else {
      // Gets argc and argv untouched, since a wrong number of arguments is answered there with the
      // usage text.
      status = RunMapRanks(argc, argv, std::cout, std::cerr, MPI_COMM_WORLD);
    }
  } catch (const std::bad_alloc&) {
    // As above: the job's end frees the ranks that wait for this one.
    std::cerr << "TesselMPI: not enough memory on rank " << RankOf(MPI_COMM_WORLD) << '\n';
    MPI_Abort(MPI_COMM_WORLD, 1);
  } catch (const std::exception& e) {
    // The other ranks may wait for this one: only the job's end frees them.
    std::cerr << "TesselMPI: " << e.what() << '\n';
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  // Buffered text goes out while MPI is still up, before the ranks shut down.
  std::cout.flush();
  MPI_Finalize();
  return status;
}

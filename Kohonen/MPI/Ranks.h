#ifndef TESSEL_MPI_RANKS_H
#define TESSEL_MPI_RANKS_H

#include <mpi.h>

#include <string>

// What the tools over MPI share: who is who, and bytes of any length between
// two ranks (MPI counts in int).

int RankOf(MPI_Comm comm);
int RanksOf(MPI_Comm comm);

// `bytes` to rank `to`, which takes them with ReceiveBytes.
void SendBytes(const std::string& bytes, int to, MPI_Comm comm);
std::string ReceiveBytes(int from, MPI_Comm comm);

// The threads each rank uses: the CPUs the process may use (ProcessCpus)
// shared among the ranks that run on its node, capped by TESSEL_THREADS
// (false, with `threads` untouched, when that holds anything but a positive
// whole number; the empty text counts as unset).
bool ThreadsPerRank(MPI_Comm comm, int& threads);

#endif

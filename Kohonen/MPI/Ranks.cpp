#include "Ranks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "ThreadCount.h"

int RankOf(MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  return rank;
}

int RanksOf(MPI_Comm comm) {
  int ranks = 1;
  MPI_Comm_size(comm, &ranks);
  return ranks;
}

namespace {

// Far below INT_MAX, so that a message never nears MPI's int counts.
constexpr std::size_t kPiece = std::size_t{1} << 30;

}  // namespace

void SendBytes(const std::string& bytes, int to, MPI_Comm comm) {
  std::uint64_t size = bytes.size();
  MPI_Send(&size, 1, MPI_UINT64_T, to, 0, comm);
  // 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB; an empty string sends its length and no piece.
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t piece = std::min(kPiece, bytes.size() - at);
    MPI_Send(bytes.data() + at, static_cast<int>(piece), MPI_BYTE, to, 0, comm);
  }
}

std::string ReceiveBytes(int from, MPI_Comm comm) {
  std::uint64_t size = 0;
  MPI_Recv(&size, 1, MPI_UINT64_T, from, 0, comm, MPI_STATUS_IGNORE);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t piece = std::min(kPiece, bytes.size() - at);
    MPI_Recv(&bytes[at], static_cast<int>(piece), MPI_BYTE, from, 0, comm, MPI_STATUS_IGNORE);
  }
  return bytes;
}

bool ThreadsPerRank(MPI_Comm comm, int& threads) {
  // Collective: every rank takes part, whatever its setting says.
  MPI_Comm node;
  MPI_Comm_split_type(comm, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  const int here = RanksOf(node);
  MPI_Comm_free(&node);
  // Ranks started side by side on a node see the same CPUs, and each takes
  // its share; a rank bound to a CPU of its own sees that one and takes it.
  const int share = std::max(1, ProcessCpus() / std::max(here, 1));
  int capped = share;
  if (!CapThreads(share, std::getenv("TESSEL_THREADS"), capped)) return false;
  threads = capped;
  return true;
}

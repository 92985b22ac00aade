#ifndef TESSEL_NEURALNETS_UNITCLUSTERS_H
#define TESSEL_NEURALNETS_UNITCLUSTERS_H

#include <stdexcept>
#include <vector>

#include "Codebook.h"

// Clusters of a map's units: agglomerative clustering of the codebook under
// Ward's criterion, where only clusters that touch on the grid may merge
// (two clusters touch when a unit of one is a grid neighbour of a unit of
// the other, GridNeighbours in the codebook's topology: across the wrap on a
// torus, six ways on a hexagonal grid).
//
// Identity. A cluster is known by its lowest unit index; a merge of A and B
// is known by the lower of the two ids first.
//
// Cost. Merging A and B costs (|A| |B| / (|A| + |B|)) * ||mean_A - mean_B||^2,
// computed as the double (|A| * |B|) / (|A| + |B|) times the sum, in input
// order, of the squared differences of the means, each mean component being
// the cluster's sum divided by its size. A cluster's sums are the plain
// double sums of its units' weights, added up in the order the merges came;
// so the same codebook gives the same bits on every machine and thread count.
// A cost that overflows to a NaN counts as +infinity.
//
// Order. Each step makes the cheapest merge among touching clusters. Equal
// costs go to the lower pair: the lower first id, and among those the lower
// second id. So the whole merge sequence is a function of the weights and the
// grid. With the contiguity constraint a later merge may cost less than an
// earlier one; the sequence is kept as made, not sorted.
//
// Time: O(E (D + log E)) for E the number of candidate merges pushed, which
// is the grid's edges plus the neighbour count of each merged cluster; on a
// map whose clusters keep a bounded number of neighbours that is
// O(U (D + log U)) for U units of D inputs. The cut is O(U).

// What a clustering refuses: a codebook it cannot cluster, a cut or an index
// that no merge sequence of this map can give. The message says which.
class TUnitClusterError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct TClusterMerge {
  int first;    // the lower cluster id; the merged cluster keeps it
  int second;   // the higher id, which goes
  double cost;  // Ward's cost, as above
};

class TUnitClusters {
 public:
  int Units() const { return units_; }
  // The parts the grid's adjacency splits the units into: the fewest clusters
  // a cut can give (0 for a map of no units, 1 for any grid of the library).
  int Components() const { return units_ - static_cast<int>(merges_.size()); }
  // Units() - Components() merges, in the order they were made.
  const std::vector<TClusterMerge>& Merges() const { return merges_; }

  // The clusters after the first Units() - k merges: a cluster number per
  // unit, in unit order, clusters numbered 0 .. k-1 in the order of their
  // lowest units. Throws TUnitClusterError for k below Components() or above
  // Units().
  std::vector<int> CutAt(int k) const;

  // The Davies-Bouldin index of CutAt(k) on the units' weight vectors: the
  // mean over clusters i of max over j != i of (S_i + S_j) / M_ij, S the mean
  // Euclidean distance of a cluster's units to its centroid, M the Euclidean
  // distance between centroids (centroids are the plain means of the units'
  // weights, summed in unit order). Coinciding centroids, or an overflow,
  // give a ratio of +infinity. Throws TUnitClusterError for k below 2 or
  // outside CutAt's range.
  double DaviesBouldin(int k) const;

  // The number of clusters a user gets without asking: the K in
  // max(2, Components()) .. floor(sqrt(Units())) of the lowest DaviesBouldin,
  // equal indexes going to the smaller K. Where that range is empty (fewer
  // than four units, or more components than the root) it is Components():
  // 1 for a small map, 0 for none.
  int ChooseClusterCount() const;

 private:
  friend TUnitClusters Cluster(const TCodebook& codebook);

  int units_ = 0;
  int inputs_ = 0;
  std::vector<double> weights_;  // the codebook's, unit after unit
  std::vector<TClusterMerge> merges_;
};

// Clusters the codebook's units. The codebook must carry a grid (Read gives
// one) unless it has no units; its weights must be finite. Throws
// TUnitClusterError otherwise.
TUnitClusters Cluster(const TCodebook& codebook);

#endif

#include "UnitClusters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <queue>
#include <string>
#include <utility>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Union-find whose root is always the lowest unit of its set, so a root is
// the cluster's id. Merges join two roots, the higher under the lower.
class TLowestRoots {
 public:
  explicit TLowestRoots(int units) : parent_(static_cast<std::size_t>(units)) {
    for (int u = 0; u < units; ++u) parent_[u] = u;
  }
  int Find(int u) {
    while (parent_[u] != u) {
      parent_[u] = parent_[parent_[u]];  // path halving
      u = parent_[u];
    }
    return u;
  }
  void Join(int lower, int higher) { parent_[higher] = lower; }

 private:
  std::vector<int> parent_;
};

// A candidate merge, stamped with both clusters' versions when it was
// costed; a later merge of either makes it stale, and it is dropped when it
// comes to the top.
struct TCandidate {
  double cost;
  int first;
  int second;
  unsigned firstVersion;
  unsigned secondVersion;
};

// The queue's order: cheaper first, then the lower pair. The top is the
// least, so this says "comes after".
struct TLaterCandidate {
  bool operator()(const TCandidate& a, const TCandidate& b) const {
    if (a.cost != b.cost) return a.cost > b.cost;
    if (a.first != b.first) return a.first > b.first;
    return a.second > b.second;
  }
};

class TWardMerger {
 public:
  explicit TWardMerger(const TCodebook& codebook)
      : inputs_(codebook.Inputs()),
        units_(codebook.Units()),
        roots_(units_),
        size_(static_cast<std::size_t>(units_), 1),
        version_(static_cast<std::size_t>(units_), 0),
        alive_(static_cast<std::size_t>(units_), true),
        sums_(codebook.UnitMajor(),
              codebook.UnitMajor() + static_cast<std::size_t>(units_) * inputs_),
        touching_(static_cast<std::size_t>(units_)) {
    for (int u = 0; u < units_; ++u) {
      touching_[u] = GridNeighbours(codebook.Topology(), codebook.Grid(), u);
      for (int v : touching_[u])
        if (u < v) Push(u, v);
    }
  }

  std::vector<TClusterMerge> Run() {
    std::vector<TClusterMerge> merges;
    while (!queue_.empty()) {
      const TCandidate top = queue_.top();
      queue_.pop();
      if (!alive_[top.first] || !alive_[top.second] || version_[top.first] != top.firstVersion ||
          version_[top.second] != top.secondVersion)
        continue;
      merges.push_back({top.first, top.second, top.cost});
      Merge(top.first, top.second);
    }
    return merges;
  }

 private:
  double* Sum(int cluster) { return sums_.data() + static_cast<std::size_t>(cluster) * inputs_; }

  double Cost(int a, int b) {
    const double na = size_[a], nb = size_[b];
    const double* sa = Sum(a);
    const double* sb = Sum(b);
    double squared = 0.0;
    for (int j = 0; j < inputs_; ++j) {
      const double d = sa[j] / na - sb[j] / nb;
      squared += d * d;
    }
    const double cost = (na * nb) / (na + nb) * squared;
    return std::isnan(cost) ? kInfinity : cost;
  }

  void Push(int a, int b) {
    const int first = std::min(a, b), second = std::max(a, b);
    queue_.push({Cost(first, second), first, second, version_[first], version_[second]});
  }

  void Merge(int a, int b) {
    roots_.Join(a, b);
    alive_[b] = false;
    ++version_[a];
    size_[a] += size_[b];
    double* sa = Sum(a);
    const double* sb = Sum(b);
    for (int j = 0; j < inputs_; ++j) sa[j] += sb[j];

    // The larger list keeps its storage and takes the smaller one's entries.
    // Entries name units that may since have joined other clusters, so they
    // are resolved to ids here; the neighbours' own lists are left naming
    // a or b, which resolve to a from now on.
    std::vector<int>& list = touching_[a];
    std::vector<int>& other = touching_[b];
    if (list.size() < other.size()) list.swap(other);
    list.insert(list.end(), other.begin(), other.end());
    std::vector<int>().swap(other);
    for (int& x : list) x = roots_.Find(x);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    list.erase(std::remove(list.begin(), list.end(), a), list.end());
    for (int x : list) Push(a, x);
  }

  int inputs_;
  int units_;
  TLowestRoots roots_;
  std::vector<int> size_;
  std::vector<unsigned> version_;
  std::vector<bool> alive_;
  std::vector<double> sums_;
  std::vector<std::vector<int>> touching_;  // per cluster id: units of touching clusters
  std::priority_queue<TCandidate, std::vector<TCandidate>, TLaterCandidate> queue_;
};

double Distance(const double* a, const double* b, int inputs) {
  double squared = 0.0;
  for (int j = 0; j < inputs; ++j) {
    const double d = a[j] - b[j];
    squared += d * d;
  }
  return std::sqrt(squared);
}

}  // namespace

TUnitClusters Cluster(const TCodebook& codebook) {
  const int units = codebook.Units(), inputs = codebook.Inputs();
  if (units > 0 && codebook.Grid().empty())
    throw TUnitClusterError("cannot cluster the units of a codebook without a grid");
  const double* weights = codebook.UnitMajor();
  for (int u = 0; u < units; ++u)
    for (int j = 0; j < inputs; ++j)
      if (!std::isfinite(weights[static_cast<std::size_t>(u) * inputs + j]))
        throw TUnitClusterError("cannot cluster a map whose unit " + std::to_string(u) +
                                " has a weight that is not a finite number");
  TUnitClusters clusters;
  clusters.units_ = units;
  clusters.inputs_ = inputs;
  clusters.weights_.assign(weights, weights + static_cast<std::size_t>(units) * inputs);
  clusters.merges_ = TWardMerger(codebook).Run();
  return clusters;
}

std::vector<int> TUnitClusters::CutAt(int k) const {
  if (k < Components() || k > units_)
    throw TUnitClusterError("cannot cut a map of " + std::to_string(units_) + " units into " +
                            std::to_string(k) + " clusters: a cut gives " +
                            std::to_string(Components()) + " to " + std::to_string(units_));
  // Each merge hangs the higher id under the lower, so a unit's parent is a
  // lower unit, numbered before it in unit order, and a unit that is its own
  // parent is the lowest of a cluster: one pass numbers every unit, the
  // clusters in the order of their lowest units, without a single find.
  std::vector<int> parent(static_cast<std::size_t>(units_));
  for (int u = 0; u < units_; ++u) parent[u] = u;
  for (int m = 0; m < units_ - k; ++m) parent[merges_[m].second] = merges_[m].first;
  std::vector<int> number(static_cast<std::size_t>(units_));
  int next = 0;
  for (int u = 0; u < units_; ++u) number[u] = parent[u] == u ? next++ : number[parent[u]];
  return number;
}

double TUnitClusters::DaviesBouldin(int k) const {
  if (k < 2)
    throw TUnitClusterError("the Davies-Bouldin index needs at least 2 clusters, not " +
                            std::to_string(k));
  const std::vector<int> cluster = CutAt(k);
  const std::size_t width = static_cast<std::size_t>(inputs_);
  std::vector<double> centroid(static_cast<std::size_t>(k) * width, 0.0);
  std::vector<int> size(static_cast<std::size_t>(k), 0);
  for (int u = 0; u < units_; ++u) {
    ++size[cluster[u]];
    for (std::size_t j = 0; j < width; ++j)
      centroid[cluster[u] * width + j] += weights_[u * width + j];
  }
  for (int c = 0; c < k; ++c)
    for (std::size_t j = 0; j < width; ++j) centroid[c * width + j] /= size[c];
  std::vector<double> scatter(static_cast<std::size_t>(k), 0.0);
  for (int u = 0; u < units_; ++u)
    scatter[cluster[u]] +=
        Distance(weights_.data() + u * width, centroid.data() + cluster[u] * width, inputs_);
  for (int c = 0; c < k; ++c) scatter[c] /= size[c];

  double total = 0.0;
  for (int i = 0; i < k; ++i) {
    double worst = 0.0;
    for (int j = 0; j < k; ++j) {
      if (j == i) continue;
      const double apart =
          Distance(centroid.data() + i * width, centroid.data() + j * width, inputs_);
      double ratio = apart > 0.0 ? (scatter[i] + scatter[j]) / apart : kInfinity;
      if (std::isnan(ratio)) ratio = kInfinity;
      worst = std::max(worst, ratio);
    }
    total += worst;
  }
  return total / k;
}

int TUnitClusters::ChooseClusterCount() const {
  int root = 0;
  while (static_cast<long long>(root + 1) * (root + 1) <= units_) ++root;
  int best = -1;
  double bestIndex = 0.0;
  for (int k = std::max(2, Components()); k <= root; ++k) {
    const double index = DaviesBouldin(k);
    if (best < 0 || index < bestIndex) {
      best = k;
      bestIndex = index;
    }
  }
  return best < 0 ? Components() : best;
}

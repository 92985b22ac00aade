/*
 * Turns a comma-separated list into the kind flags of a TPictureOptions and holds those flags
 * against a TMapSummary. Names must match exactly, case and blanks included. The flags in the
 * caller's options are the only state, so they must be set before LackOf judges them.
 */
#include "PictureKinds.h"

const char* const kPictureKindNames = "umatrix, hits, labels, planes, clusters, all";

std::optional<std::string> ChooseKinds(const std::string& list, TPictureOptions& picture) {
  picture.umatrix = picture.hits = picture.labels = picture.planes = picture.clusters = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // An empty piece is no kind either: for "hits," start ends up at the list's size, substr gives
    // "", and that is returned, which is distinct from nullopt.
    const std::string kind =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (kind == "umatrix") {
      picture.umatrix = true;
    } else if (kind == "hits") {
      picture.hits = true;
    } else if (kind == "labels") {
      picture.labels = true;
    } else if (kind == "planes") {
      picture.planes = true;
    } else if (kind == "clusters") {
      picture.clusters = true;
    } else if (kind == "all") {
      // Leaves clusters as it is, so "clusters,all" turns on all five.
      picture.umatrix = picture.hits = picture.labels = picture.planes = true;
    } else {
      return kind;
    }
    if (comma == std::string::npos) return std::nullopt;
    start = comma + 1;
  }
}

void DefaultKinds(const TMapSummary& summary, TPictureOptions& picture) {
  // Hits, planes and clusters stay as the caller left them.
  picture.umatrix = true;
  picture.labels = !summary.labels.empty();
}

TPictureLack LackOf(const TMapSummary& summary, const TPictureOptions& picture) {
  // fullUMatrix matters only while umatrix is on.
  if (picture.umatrix && picture.fullUMatrix &&
      summary.codebook.Topology().shape == TGridShape::Hexagonal)
    return TPictureLack::FullUMatrixOnHexagons;
  if (picture.hits && summary.hits.empty()) return TPictureLack::Hits;
  if (picture.labels && summary.labels.empty()) return TPictureLack::Labels;
  if (picture.clusters && summary.clusters.empty()) return TPictureLack::Clusters;
  return TPictureLack::None;
}

#ifndef TESSEL_PLOT_PICTUREKINDS_H
#define TESSEL_PLOT_PICTUREKINDS_H

// Which kinds a picture draws, as every caller of the drawing chooses them:
// named in a comma-separated list, completed when none were named, and
// checked against what the summary knows. The callers word the faults in
// their own terms (options of a command line, keywords of a call).

#include <optional>
#include <string>

#include "MapPicture.h"
#include "MapSummary.h"

// The kinds' names as a message lists them.
extern const char* const kPictureKindNames;

// Puts the kinds of `list` ("umatrix", "hits", "labels", "planes",
// "clusters", "all" for the first four; comma-separated) in place of those
// `picture` asked for. The first name that is no kind, leaving `picture`'s
// kinds partly set, or nothing when every name is one.
std::optional<std::string> ChooseKinds(const std::string& list, TPictureOptions& picture);

// The kinds drawn when none were named: the U-matrix, and the labels over it
// when the summary knows labels.
void DefaultKinds(const TMapSummary& summary, TPictureOptions& picture);

// What the kinds asked for need and the summary lacks, checked in this
// order: a full U-matrix on a hexagonal map, hits, labels, clusters.
enum class TPictureLack { None, FullUMatrixOnHexagons, Hits, Labels, Clusters };
TPictureLack LackOf(const TMapSummary& summary, const TPictureOptions& picture);

#endif

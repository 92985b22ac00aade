/*
 * Checks how lists become kind flags and which lack is reported as a small summary gains data.
 * KindsOf flattens the flags to one string in a fixed order, so a single comparison covers all
 * five. The second test reuses one summary and one options object, so each expectation depends on
 * the steps before it.
 */
#include "PictureKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KohonenNetwork.h"

namespace {

// The kinds asked for, as a word per kind, for comparing.
std::string KindsOf(const TPictureOptions& p) {
  std::string text;
  for (const auto& [on, name] : std::vector<std::pair<bool, const char*>>{
           {p.umatrix, "umatrix"}, {p.hits, "hits"}, {p.labels, "labels"}, {p.planes, "planes"}, {p.clusters, "clusters"}})
    if (on) text += (text.empty() ? "" : " ") + std::string(name);
  return text;
}

TMapSummary Summary(TTopology topology) {
  // One weight for each of the 2 x 3 = 6 units; the per-unit vectors the tests assign have six
  // entries to match.
  std::vector<double> w(6, 0.0);
  TKohonenNetwork map(1, 2, std::vector<int>{2, 3}.data());
  map.topology = topology;
  TCodebook(1, 6, w).Store(map);
  return SummarizeMap(TCodebook::Read(map, "test"));
}

}  // namespace

TEST(PictureKinds, ListsNameTheKinds) {
  struct Case {
    // In `unknown`, "" means every name is a kind and "-" means the empty name is returned.
    std::string list, kinds, unknown;
  } cases[] = {
      {"umatrix", "umatrix", ""},
      {"hits,labels", "hits labels", ""},
      {"all", "umatrix hits labels planes", ""},
      {"clusters,all", "umatrix hits labels planes clusters", ""},
      {"umatrix,,hits", "umatrix", "-"},
      {"Hits", "", "Hits"},
      {"", "", "-"},
  };
  for (const Case& c : cases) {
    TPictureOptions picture;
    picture.planes = true;  // replaced, not added to
    const auto unknown = ChooseKinds(c.list, picture);
    // "none" stands for nullopt, which keeps it apart from a returned empty name.
    EXPECT_EQ(c.unknown.empty() ? std::string("none") : c.unknown == "-" ? "" : c.unknown,
              unknown.value_or("none"))
        << c.list;
    // After an unknown name the flags are only partly set, so `kinds` is not compared.
    if (c.unknown.empty()) {
      EXPECT_EQ(c.kinds, KindsOf(picture)) << c.list;
    }
  }
}

TEST(PictureKinds, DefaultsAndLacksFollowWhatIsKnown) {
  TMapSummary s = Summary({});
  TPictureOptions picture;
  DefaultKinds(s, picture);
  EXPECT_EQ("umatrix", KindsOf(picture));
  EXPECT_EQ(TPictureLack::None, LackOf(s, picture));
  picture.hits = picture.clusters = true;
  // Clusters are missing too, but hits are checked first.
  EXPECT_EQ(TPictureLack::Hits, LackOf(s, picture));
  s.hits.assign(6, 1.0);
  EXPECT_EQ(TPictureLack::Clusters, LackOf(s, picture));
  s.labels.assign(6, TLabelList("a", 1.0));
  // Hits and clusters stay on from above; labels now come on as well.
  DefaultKinds(s, picture);
  picture.labels = true;
  s.clusters.assign(6, 0);
  EXPECT_EQ(TPictureLack::None, LackOf(s, picture));
  picture.fullUMatrix = true;
  EXPECT_EQ(TPictureLack::None, LackOf(s, picture));
  // This fresh summary also lacks hits, so the result shows that the hexagon check comes first.
  EXPECT_EQ(TPictureLack::FullUMatrixOnHexagons, LackOf(Summary({TGridShape::Hexagonal, false}), picture));
  picture.umatrix = false;
  // With umatrix off, fullUMatrix is ignored and the missing hits surface.
  EXPECT_EQ(TPictureLack::Hits, LackOf(Summary({TGridShape::Hexagonal, false}), picture));
}

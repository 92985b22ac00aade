#ifndef TESSEL_PLOT_COLOURSCALE_H
#define TESSEL_PLOT_COLOURSCALE_H

// The colours of the pictures: a sequential scale for values (viridis, which
// is perceptually uniform, readable by the colour-blind and still ordered in
// grey) and a categorical palette for labels (Okabe and Ito's, without its
// black, which would vanish on the dark end of the scale). Both are computed
// in integers from fixed tables, so a colour never depends on the machine.

#include <string>
#include <vector>

struct TRgb {
  int red = 0, green = 0, blue = 0;  // 0..255 each
  bool operator==(const TRgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

// "#rrggbb", lower case.
std::string Hex(TRgb colour);

// The scale's colour at t in [0, 1], interpolated linearly between its
// anchors; t outside the range, or not a number, is clamped (NaN to 0).
TRgb ScaleColour(double t);
// The anchors, evenly spaced from t = 0 to t = 1, for the legend's gradient.
const std::vector<TRgb>& ScaleAnchors();

// Values from `low` to `high` onto the scale. A value's position is
// (value - low) / (high - low); a flat range (every value the same) or one
// too wide for a double to hold its width puts every value at 0.
class TColourScale {
 public:
  TColourScale(double low, double high) : low_(low), high_(high) {}
  // The scale spanning `values` (0 to 0 when empty); non-finite values are
  // left out of the span and drawn at its low end.
  static TColourScale Spanning(const std::vector<double>& values);
  double Low() const { return low_; }
  double High() const { return high_; }
  double Position(double value) const;
  TRgb At(double value) const { return ScaleColour(Position(value)); }

 private:
  double low_, high_;
};

// The palette's size, and the colour of category k (0-based): categories
// from kCategoryColours on repeat the colours, so the pictures mark them
// with their number as well.
constexpr int kCategoryColours = 7;
TRgb CategoryColour(int k);
// The colour of cluster k (0-based) of a picture of `clusters` clusters:
// the label palette above while it has a colour for each; beyond seven
// clusters Kelly's twenty colours of maximum contrast (his list of 22 without
// its white and black, in his order: vivid yellow, strong purple, vivid
// orange, very light blue, vivid red, greyish yellow, medium grey, vivid
// green, strong purplish pink, strong blue, strong yellowish pink, strong
// violet, vivid orange yellow, strong purplish red, vivid greenish yellow,
// strong reddish brown, vivid yellowish green, deep yellowish brown, vivid
// reddish orange, dark olive green). Beyond twenty they repeat, so the
// pictures mark those clusters with their number as well.
constexpr int kClusterColours = 20;
TRgb ClusterColour(int k, int clusters);

// Black or white, whichever reads better on `background`.
TRgb TextColourOn(TRgb background);

#endif

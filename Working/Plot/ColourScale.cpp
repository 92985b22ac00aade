/*
 * Turns values, labels and cluster numbers into colours. Position in TColourScale brings a value
 * to 0..1 within the span that Spanning found, and ScaleColour blends the two anchors around that
 * position. Categories and clusters index fixed palettes instead, wrapping round at their ends.
 */
#include "ColourScale.h"

#include <cmath>
#include <cstdio>

namespace {

// Viridis at ten even steps, as matplotlib and R publish it.
const std::vector<TRgb> kViridis = {{0x44, 0x01, 0x54}, {0x48, 0x28, 0x78}, {0x3e, 0x4a, 0x89},
                                    {0x31, 0x68, 0x8e}, {0x26, 0x82, 0x8e}, {0x1f, 0x9e, 0x89},
                                    {0x35, 0xb7, 0x79}, {0x6d, 0xcd, 0x59}, {0xb4, 0xde, 0x2c},
                                    {0xfd, 0xe7, 0x25}};

// Okabe and Ito's palette in its own order: orange, sky blue, bluish green,
// yellow, blue, vermillion, reddish purple.
const TRgb kCategories[kCategoryColours] = {
    {0xe6, 0x9f, 0x00}, {0x56, 0xb4, 0xe9}, {0x00, 0x9e, 0x73}, {0xf0, 0xe4, 0x42},
    {0x00, 0x72, 0xb2}, {0xd5, 0x5e, 0x00}, {0xcc, 0x79, 0xa7}};

const TRgb kKelly[kClusterColours] = {
    {0xf3, 0xc3, 0x00}, {0x87, 0x56, 0x92}, {0xf3, 0x84, 0x00}, {0xa1, 0xca, 0xf1},
    {0xbe, 0x00, 0x32}, {0xc2, 0xb2, 0x80}, {0x84, 0x84, 0x82}, {0x00, 0x88, 0x56},
    {0xe6, 0x8f, 0xac}, {0x00, 0x67, 0xa5}, {0xf9, 0x93, 0x79}, {0x60, 0x4e, 0x97},
    {0xf6, 0xa6, 0x00}, {0xb3, 0x44, 0x6c}, {0xdc, 0xd3, 0x00}, {0x88, 0x2d, 0x17},
    {0x8d, 0xb6, 0x00}, {0x65, 0x45, 0x22}, {0xe2, 0x58, 0x22}, {0x2b, 0x3d, 0x26}};

// lround takes halves away from zero: from 74 to 104 at f = 0.25 is 81.5, which gives 82.
int Blend(int from, int to, double f) {
  return static_cast<int>(std::lround(from + (to - from) * f));
}

}  // namespace

std::string Hex(TRgb colour) {
  // Seven characters and the closing zero; the masks hold each channel to two digits, so the text
  // fits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red & 0xff, colour.green & 0xff,
                colour.blue & 0xff);
  return text;
}

TRgb ScaleColour(double t) {
  if (!(t > 0.0)) t = 0.0;  // NaN too
  if (t > 1.0) t = 1.0;
  const int steps = static_cast<int>(kViridis.size()) - 1;
  const double at = t * steps;
  int i = static_cast<int>(at);
  // At t = 1, i would be 9 and i + 1 past the table; stepping back gives i = 8 and f = 1, which
  // yields the last anchor.
  if (i >= steps) i = steps - 1;
  const double f = at - i;
  const TRgb& a = kViridis[static_cast<std::size_t>(i)];
  const TRgb& b = kViridis[static_cast<std::size_t>(i) + 1];
  return {Blend(a.red, b.red, f), Blend(a.green, b.green, f), Blend(a.blue, b.blue, f)};
}

const std::vector<TRgb>& ScaleAnchors() { return kViridis; }

TColourScale TColourScale::Spanning(const std::vector<double>& values) {
  // Without this flag the starting 0 would count as a value: {1.5, 3} would span 0 to 3.
  bool any = false;
  double low = 0.0, high = 0.0;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    if (!any || v < low) low = v;
    if (!any || v > high) high = v;
    any = true;
  }
  return TColourScale(low, high);
}

double TColourScale::Position(double value) const {
  const double width = high_ - low_;
  // A NaN bound fails the first test; -1e308 to 1e308 overflows to infinity and fails the second.
  if (!(width > 0.0) || !std::isfinite(width)) return 0.0;
  const double t = (value - low_) / width;
  if (!(t > 0.0)) return 0.0;
  return t > 1.0 ? 1.0 : t;
}

TRgb CategoryColour(int k) {
  if (k < 0) k = 0;
  return kCategories[k % kCategoryColours];
}

TRgb ClusterColour(int k, int clusters) {
  if (k < 0) k = 0;
  if (clusters <= kCategoryColours) return kCategories[k % kCategoryColours];
  return kKelly[k % kClusterColours];
}

TRgb TextColourOn(TRgb background) {
  // Relative luminance in integers (Rec. 709 weights, gamma left out): bright
  // backgrounds take black text.
  const int luminance = 2126 * background.red + 7152 * background.green + 722 * background.blue;
  // The weights add up to 10000, so the limit is a luminance of 128.
  return luminance >= 128 * 10000 ? TRgb{0, 0, 0} : TRgb{255, 255, 255};
}

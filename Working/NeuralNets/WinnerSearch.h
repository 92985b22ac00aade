#ifndef TESSEL_NEURALNETS_WINNERSEARCH_H
#define TESSEL_NEURALNETS_WINNERSEARCH_H

#include <cstddef>
#include <mutex>
#include <vector>

#include "Codebook.h"
#include "InstructionSet.h"

// The nearest-unit search of the self-organizing map, packed for speed.
//
// The result is exactly that of the plain loop, TCodebook::Winner,
//
//   best = 1e30; winner = -1;
//   for every unit i in increasing order:
//     d = sum over j = 0 .. n-1, in this order, of (row[j] - w(j, i))^2   (double, no FMA)
//     if (!(d >= best)) { best = d; winner = i; }
//
// so ties go to the lower unit index and a unit whose distance is not below
// 1e30 never wins. Two searches give that result faster; the instruction set
// is chosen at run time.
//
// The screened search bounds every unit's distance from below with a fast
// single-precision dot product and a proven error bound, and then sums
// exactly, as the plain loop does, only the units whose bound does not rule
// them out: usually one or two. It takes rows and maps whose values stay
// within 2^40 of the map's mean (see WinnerSearch.cpp).
//
// The packed search takes every other finite row: units are processed
// several at a time in vector lanes (each lane keeps its own sum in input
// order), up to four rows share each load of the weights, and a group of
// units is dropped once every partial sum in it exceeds the best distance so
// far (terms are never negative, so a sum never shrinks). It needs a copy of
// the weights laid out in groups; as it runs only for maps or rows the screen
// cannot take, and never without AVX2, that copy is made on first need.
//
// The const members may be called from several threads at once (training
// does): the first need builds the packed copy under a std::call_once. The
// flag makes a search neither copyable nor movable.
class TWinnerSearch {
 public:
  using TIsa = TInstructionSet;

  // Packs the codebook for the searches without copying its weights: the
  // plain loop and the exact sums read them where the codebook keeps them.
  // So the codebook must outlive the search, and its weights must not change
  // while the search is in use (the packed copies would no longer match).
  // A search is a short-lived local beside its codebook (one per map
  // operation, one per training epoch), hence a borrow and not shared
  // ownership, which would put every codebook on the heap and make training
  // copy its weights each epoch to change them.
  explicit TWinnerSearch(const TCodebook& codebook);
  TWinnerSearch(const TCodebook&&) = delete;  // a temporary would die first

  // Rows centred once for the searches of many codebooks (the epochs of
  // batch training): each row less a fixed centre, in single precision, with
  // its squared norm and largest centred value, so that a search built with
  // them need not centre each row again. Any centre gives the plain loop's
  // winners; one near the weights' mean keeps the screen tight. The rows are
  // borrowed and must outlive this object and every search built with it.
  class TCentredRows {
   public:
    TCentredRows(const double* const* rows, int count, int inputs, std::vector<double> centre);

   private:
    friend class TWinnerSearch;
    const double* const* rows_;
    int inputs_;
    std::vector<double> centre_;
    std::vector<float> centred_;  // row after row
    std::vector<double> norms_;
    std::vector<double> largest_;  // -1 where the screen cannot take the row
  };
  // A search whose screen is centred at the rows' centre, for FindCentred.
  TWinnerSearch(const TCodebook& codebook, const TCentredRows& rows);
  TWinnerSearch(const TCodebook&&, const TCentredRows&) = delete;
  // Each input's mean over the units: the screen's own centre, and a good
  // one for TCentredRows.
  static std::vector<double> MeanOf(const TCodebook& codebook);
  // FindMany on the rows [first, first + count) of `rows`, which must be the
  // ones this search was built with (an assertion).
  void FindCentred(const TCentredRows& rows, int first, int count, int hint, int* winners) const;

  int Inputs() const { return inputs_; }
  int Units() const { return units_; }

  // The winning unit for `row` (`inputs` values), or -1 when no unit's
  // distance is below 1e30. `hint` is a unit likely to be near (such as the
  // previous row's winner); it speeds the search and never changes the result.
  int Find(const double* row, int hint = -1) const;
  // `count` rows at once into `winners`, the same results as one Find per row;
  // rows are taken in blocks that share each load of the weights, and each
  // block the packed search takes is hinted with the previous winner.
  void FindMany(const double* const* rows, int count, int hint, int* winners) const;

  // The instruction set in use, and a way for tests and benchmarks to pick one
  // the machine supports. It is that of every vector kernel, the packed
  // codebook's and batch training's too, not of the search alone.
  static TIsa ActiveIsa();
  static bool Supported(TIsa isa);
  static void UseIsa(TIsa isa);  // asserts the machine supports it

 private:
  struct TScreenBlock;

  bool PackedCanTake(const double* row) const;
  // The packed search's groups, built by the first caller.
  const double* Panels() const;
  int FindUnscreened(const double* row, int hint) const;
  // Both public constructors: the screen centred at the rows' centre, or at
  // the units' mean without rows.
  TWinnerSearch(const TCodebook& codebook, const TCentredRows* rows);
  void BuildScreen(std::vector<double> centre);
  // A centred row's q: its squared norm less its share of the slack.
  double ScreenQ(double norm, double largest) const;
  // Centres `row` into the block's next slot; false when the screen cannot take it.
  bool ScreenCanTake(const double* row, TScreenBlock& block) const;
  void RunScreen(TScreenBlock& block, int* winners) const;

  const TCodebook& codebook_;  // for the plain loop and the exact sums
  int inputs_;
  int units_;
  bool allFinite_;  // a weight that is NaN or infinite turns the packed search off
  mutable std::once_flag panelsBuilt_;
  mutable std::vector<double> panels_;  // the packed search's groups, input-major inside a group

  // The screened search; empty when the map is outside its range.
  std::vector<double> centre_;       // the mean of each input's weights, or the rows' centre
  std::vector<float> screenPanels_;  // weights less the centre, groups input-major
  std::vector<double> screenNorms_;  // squared norm of each unit's centred weights
  double maxCentred_ = 0.0;          // the largest |weight - centre|
  double scale_ = 1.0;               // 1 - the relative slack
  const TCentredRows* centredRows_ = nullptr;  // the rows FindCentred takes
};

#endif

#ifndef TESSEL_NEURALNETS_PACKEDCODEBOOK_H
#define TESSEL_NEURALNETS_PACKEDCODEBOOK_H

#include <functional>
#include <memory>
#include <vector>

#include "Codebook.h"
#include "WorkerPool.h"

struct TPullArgs;  // the kernels' (Kernels.h)

// A codebook kept in the packed winner search's layout (units in groups,
// input-major inside a group) for online training, whose weights change
// after every row, so that no search could pack them afresh each time. Its
// two operations are, bit for bit, these plain loops on the unit-major
// weights w(j, i) of a TCodebook:
//
//   Winner(row)  TCodebook::Winner(row): every unit in increasing order,
//                d = sum over j in order of (row[j] - w(j, i))^2 (double, no
//                FMA), the nearest below 1e30 wins, the lower index on ties
//
//   Pull(row, rate, h)
//                for every unit i with h[i] != 0:
//                  step = rate * h[i]
//                  for every j: w(j, i) += step * (row[j] - w(j, i))
//                (units with h[i] == 0 keep their weights untouched)
//
// Both run in vector lanes across the units; each lane computes its own
// unit's plain expressions in the plain order. The search is the packed
// search of WinnerSearch.h while every weight and the row are finite (Pull
// watches the weights it writes), and the plain loop otherwise, as a NaN
// distance would take the plain loop's place where the vector compare does
// not. The instruction set is TWinnerSearch's.
class TPackedCodebook {
 public:
  explicit TPackedCodebook(const TCodebook& codebook);
  ~TPackedCodebook();
  TPackedCodebook(const TPackedCodebook&) = delete;
  TPackedCodebook& operator=(const TPackedCodebook&) = delete;

  int Inputs() const { return inputs_; }
  int Units() const { return units_; }

  // The winning unit for `row` (Inputs() values), or -1 when no unit is
  // nearer than 1e30. `hint` is a unit likely to be near (such as the row's
  // winner a while ago); it speeds the search and never changes the result.
  int Winner(const double* row, int hint = -1) const;
  // `neighbourhood` holds Units() values.
  void Pull(const double* row, double rate, const double* neighbourhood);
  // Pull(row, rate, neighbourhood), then Winner(next): the same weights and
  // winner, mostly in one pass over the weights instead of two.
  int PullThenWinner(const double* row, double rate, const double* neighbourhood,
                     const double* next);
  // Writes the neighbourhood weights h[0 .. last - first) of the units
  // [first, last), each in [0, 1] (else an assertion), for the step under
  // way. PullThenWinner calls it for ranges of units, each on the thread
  // that steps them, `thread` naming it (0 the caller's, then UseThreads'
  // helpers), so calls for different threads must not disturb each other.
  using TNeighbourhoodFill = std::function<void(int first, int last, int thread, double* h)>;
  // PullThenWinner with the neighbourhood filled in by `fill`: the weights'
  // share of the step's work goes to the threads too.
  int PullThenWinner(const double* row, double rate, const TNeighbourhoodFill& fill,
                     const double* next);
  // Shares PullThenWinner's pass over a large codebook between the calling
  // thread and up to threads - 1 helpers (a TWorkerPool's; callers cap
  // `threads` at the CPUs, this only at what the codebook's size makes
  // worth it), each taking a range of units. Sharing pays
  // only while the helpers get a core the moment a step is theirs, so a
  // TShareChooser times stretches of steps shared and on the caller's
  // thread alone and keeps the faster; `clock` is its clock (for tests). The
  // results are the same for any number of threads and either mode. The
  // helpers end with the codebook, or with UseThreads(1).
  void UseThreads(int threads, TShareChooser::TClock clock = {});

  // The weights as they stand, unit after unit.
  TCodebook Unpack() const;

 private:
  int PlainWinner(const double* row) const;
  double* GroupOf(int unit) { return panels_.data() + GroupOffset(unit); }
  const double* GroupOf(int unit) const { return panels_.data() + GroupOffset(unit); }
  std::size_t GroupOffset(int unit) const;

  void FindBound();
  // Copies the neighbourhood for the kernels and says whether the step is
  // known to keep every weight finite; if so, nextBound_ bounds them after.
  bool Prepare(const double* row, double rate, const double* neighbourhood);
  // Whether a step with neighbourhood weights in [least, most] is known to
  // keep every weight finite; if so, nextBound_ bounds them after it.
  bool StepKnown(const double* row, double rate, double least, double most);
  void Fill(const TNeighbourhoodFill& fill, int first, int last, int thread);
  // The unwatched, fused step on the part-th of `parts` ranges of groups.
  int StepPart(const TPullArgs& args, const double* next, const TNeighbourhoodFill* fill,
               int part, int parts, double* best);
  int SharedStep(const double* row, double rate, const double* next,
                 const TNeighbourhoodFill* fill);

  struct TTeam;
  friend struct TTeam;

  int inputs_;
  int units_;
  bool allFinite_ = true;
  // While allFinite_: no weight is larger in magnitude (padding included).
  double bound_ = 0.0;
  double nextBound_ = 0.0;
  std::vector<double> panels_;       // groups of units, input-major inside a group
  std::vector<double> pullWeights_;  // Pull's neighbourhood padded to whole groups with 0
  std::unique_ptr<TTeam> team_;      // UseThreads' pool, if it has helpers
};

#endif

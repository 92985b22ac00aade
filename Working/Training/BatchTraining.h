#ifndef TESSEL_TRAINING_TRAINMAP_H
#define TESSEL_TRAINING_TRAINMAP_H

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Codebook.h"
#include "Data.h"
#include "ExactSum.h"
#include "KohonenNetwork.h"

// Training a self-organizing map: the rows it learns from, the initialisations,
// batch and online training, and the two measures of a map's quality.
//
// Every result here is a function of the rows, the options and the process
// generator alone: the thread count changes how fast, never what. Work that
// runs on several threads writes each result into a slot of its own, and
// every sum is either taken in a fixed order (unit order for a
// neighbourhood's) or exact and rounded once (a unit's sum over the rows it
// won, the quantization error's over all rows: ExactSum.h), so one thread
// and many, and rows split between processes, give the same bits.

// The rows a map is trained on: the inputs of a table, copied into one block in
// row order (oldest stored row first), so that the winner search can take
// them by pointer. Training and measuring need at least one row and one
// input; with no rows they leave the map as it is and measure 0.
class TTrainingSet {
 public:
  // The table's stored rows; outputs and labels are not read.
  explicit TTrainingSet(const Data& table);
  // `values` holds rows * inputs doubles, row after row.
  TTrainingSet(int rows, int inputs, std::vector<double> values);

  int Rows() const { return rows_; }
  int Inputs() const { return inputs_; }
  const double* Row(int r) const { return values_.data() + static_cast<std::size_t>(r) * inputs_; }

  // The first row holding a value that is NaN or infinite, or -1.
  int FirstNonFiniteRow() const;
  // The sum over the inputs of (largest - smallest value)^2: the greatest
  // squared distance between two points of the data's bounding box.
  double SquaredSpan() const;

 private:
  int rows_ = 0;
  int inputs_ = 0;
  std::vector<double> values_;
};

// The directions of greatest variance of a training set. `variances` is in
// descending order and `axes[k]` is the unit vector along variance k; an axis
// points so that its component of largest magnitude (the first of equals) is
// positive, so the result does not depend on how the eigensolver happens to
// turn. With one row the covariance is 0.
struct TPrincipalAxes {
  std::vector<double> mean;
  std::vector<double> variances;
  std::vector<std::vector<double>> axes;
};
TPrincipalAxes PrincipalAxes(const TTrainingSet& set);

enum class TInit { Linear, Random };
enum class TTraining { Batch, Online };
enum class TNeighbourhood { Gaussian, Bubble };
enum class TRateDecay { Linear, Inverse };

// How to train. An option left empty is chosen from the data by CompleteOptions.
struct TTrainOptions {
  std::vector<int> grid;  // sizes of the grid dimensions, the last varying fastest
  TInit init = TInit::Linear;
  TTraining training = TTraining::Batch;
  TNeighbourhood neighbourhood = TNeighbourhood::Gaussian;
  std::optional<double> radiusStart;  // in grid steps, shrinking linearly to radiusEnd
  std::optional<double> radiusEnd;
  std::optional<int> epochs;  // passes over the rows
  double rate = 0.5;          // online only: the learning rate at the start
  TRateDecay decay = TRateDecay::Inverse;
  int threads = 1;            // training and the quality measures
};

// The defaults for what `given` leaves open:
//   grid    about 5 * sqrt(rows) units on two dimensions whose sides stand in
//           the ratio of the data's spread along its two leading principal
//           axes, the longer side first (a single row of units when the data
//           has one input or lies on a line)
//   radius  from a quarter of the longest side (half of it after random
//           initialisation, which still has to order the map) down to 1; a
//           start of at least 1
//   epochs  max(10, ceil(50 * units / rows)), at most 1000, doubled after
//           random initialisation
// An end radius given above the default start makes that start the end radius.
TTrainOptions CompleteOptions(TTrainOptions given, const TTrainingSet& set, const TPrincipalAxes& axes);
// The default grid alone.
std::vector<int> DefaultGrid(const TTrainingSet& set, const TPrincipalAxes& axes);

// A map with `inputs` inputs on `grid`, every weight 0.0.
std::unique_ptr<TKohonenNetwork> NewMap(int inputs, const std::vector<int>& grid);

// Spreads the units over the plane of the two leading principal axes (more
// generally: grid dimension by grid dimension, the longest first, each along
// the next axis): a unit at the first and last place of a dimension sits one
// standard deviation either side of the mean, the others evenly between. A
// dimension of size 1 and one beyond the data's inputs add nothing.
void InitLinear(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes);
// Uniform random weights inside the range of each input: Randomize(0, 1)
// draws from the process generator, in the block's order, and each weight is
// then stretched to its input's [min, max].
void InitRandom(TKohonenNetwork& map, const TTrainingSet& set);

// Called after every epoch with the number done and the total.
using TProgress = std::function<void(int done, int total)>;

// Thrown when a row has no unit nearer than 1e30 (the winner search's
// limit), which only rows far outside the map can cause; the caller checks
// SquaredSpan and finite values beforehand.
struct TNoWinner {
  int row;
};

// Batch training, starting from the map's weights. Per epoch: every row's
// winner with the packed winner search; per unit the sum of the rows it won
// (exact, rounded once) and their count; then each unit becomes the mean of all rows,
// each weighted by the neighbourhood between the unit and the row's winner. A
// unit with no weight at all keeps its vector. The radius shrinks linearly
// from radiusStart in the first epoch to radiusEnd in the last.
// `options` must be complete.
void TrainBatch(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options,
                const TProgress& progress = {});

// Batch training in the steps that processes holding parts of the rows run
// apart: each sums its own rows, the sums of all parts are added (as
// integers, in any order), and each process updates its codebook alike.
// TrainBatch is Sum and Update on all rows in one process.

// Per unit the lane sums (TLaneLayout) of the rows it won and their count.
struct TUnitSums {
  TUnitSums(int units, int lanes);
  void Clear();
  void Add(const TUnitSums& other);  // of the same size

  std::vector<TLane> sums;        // units x lanes, unit after unit
  std::vector<long long> counts;  // per unit
};

class TBatchEpochs {
 public:
  // For the map's grid, the rows of `set` (kept by reference), whose columns
  // `layout` must cover, and complete `options`. `set` and `layout` must
  // outlive this object.
  TBatchEpochs(const TKohonenNetwork& map, const TTrainingSet& set, const TLaneLayout& layout,
               const TTrainOptions& options);
  ~TBatchEpochs();
  TBatchEpochs(const TBatchEpochs&) = delete;
  TBatchEpochs& operator=(const TBatchEpochs&) = delete;

  int Units() const;
  // The winners of the set's rows under `codebook` (on options.threads
  // threads) and their sums into `sums`, which is cleared first. Returns the
  // first row that has no winner (TNoWinner), or -1.
  int Sum(const TCodebook& codebook, TUnitSums& sums);
  // Epoch `epoch`'s new codebook from the sums over all rows: each unit's
  // lane sums are rounded once, then weighted by the neighbourhood.
  void Update(int epoch, const TUnitSums& sums, TCodebook& codebook);

 private:
  struct TState;
  const TTrainingSet& set_;
  const TLaneLayout& layout_;
  TTrainOptions options_;
  std::unique_ptr<TState> state_;
};

// Online training: each epoch visits the rows in an order shuffled with the
// process generator; each row moves every unit towards it by rate *
// neighbourhood. Radius and rate change after every row: the radius linearly
// from radiusStart to radiusEnd over all steps, the rate from `rate` either
// linearly towards 0 (rate * (1 - t/T)) or inversely (rate / (1 + 100 t/T)),
// t counting the steps and T their total. Each step needs the previous one's
// weights, so the steps run in turn; on a large map each step may be shared
// by ranges of units among options.threads threads, at most as many as the
// process has CPUs, wherever that proves faster than one thread on the CPUs
// the process gets as it runs (PackedCodebook::UseThreads); either way gives
// the same weights. The weights stay packed for the vector search and step
// throughout (PackedCodebook.h).
void TrainOnline(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options,
                 const TProgress& progress = {});

// The same two trainings written plainly (the plain winner loop, one
// Neighbourhood call per pair of units, one unit after another), giving the
// same weights bit for bit: the reference that tests and benchmarks hold the
// fast versions to. Single-threaded; no progress.
void TrainBatchPlain(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options);
void TrainOnlinePlain(TKohonenNetwork& map, const TTrainingSet& set, const TTrainOptions& options);

// Initialises as `options.init` says.
void InitMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
             const TTrainOptions& options);
// Initialises as `options.init` says and trains as `options.training` says.
// `options` must be complete.
void TrainMap(TKohonenNetwork& map, const TTrainingSet& set, const TPrincipalAxes& axes,
              const TTrainOptions& options, const TProgress& progress = {});

// The neighbourhood weight of a unit at squared grid distance `d2` from the
// winner. Gaussian: exp(-d2 / (2 r^2)); bubble: 1 within the radius (d2 <=
// r^2), else 0. A radius of 0 leaves the winner alone: 1 at distance 0, else 0.
double Neighbourhood(TNeighbourhood kind, double radius, long long d2);

struct TMapQuality {
  // The mean over the rows of the Euclidean distance from a row to its best
  // unit's weight vector.
  double quantization = 0.0;
  // The share of rows whose best and second-best units are not neighbours on
  // the grid (neighbours differ by one step in one coordinate). Ties go to the
  // lower unit index for both places, so of two equally near units the lower
  // one is best and the other second. With a single unit there is no second
  // unit and no error.
  double topographic = 0.0;
};
// One exact pass over every unit for every row; throws TNoWinner as the
// training does. The distances are summed exactly and rounded once before
// the division, so the measures do not depend on how the rows are split.
TMapQuality MeasureMap(TKohonenNetwork& map, const TTrainingSet& set, int threads);

// MeasureMap in two steps, for rows split between processes: the sums of
// one part, which add up part by part, and the measures of the whole.
struct TQualitySums {
  std::vector<TLane> distance;  // lane sums of the distances (TLaneLayout::Full(1))
  long long apart = 0;          // rows whose best two units are not neighbours
  long long rows = 0;
  void Add(const TQualitySums& other);
};
TQualitySums MeasureSums(TKohonenNetwork& map, const TTrainingSet& set, int threads);
TMapQuality QualityOf(const TQualitySums& sums);

#endif

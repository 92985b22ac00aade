#ifndef TESSEL_NEURALNETS_ERROROBJ_H
#define TESSEL_NEURALNETS_ERROROBJ_H

#include "BasicNetwork.h"
#include "Data.h"
#include "KQML.h"

// Error measures: pattern by pattern they accumulate how far a network's
// actual outputs are from the desired ones, optionally add a penalty on the
// weights, and report one number. The caller owns a measure and destroys it.
//
// A fresh or Reset measure is empty (no patterns, errorSum 0.0). AddPattern
// and AddPenalty accumulate; GetError only reads and may be called at any
// time.
class TErrorObj {
 public:
  int numOutputs;       // doubles per pattern, fixed at construction
  int numPatterns = 0;  // patterns since construction or the last Reset

  explicit TErrorObj(int outputs);
  virtual ~TErrorObj() = default;

  // Empties the measure; numOutputs stays.
  virtual void Reset() = 0;
  // `desired` and `actual` each hold numOutputs doubles; one term per output,
  // in ascending order, then one more pattern.
  virtual void AddPattern(const double* desired, const double* actual) = 0;
  virtual double GetError() const = 0;
  // Adds Penalty(...) to the accumulated error once it is complete, so a
  // throw leaves the measure as it was. The pattern count does not change.
  virtual void AddPenalty(int numWeights, const double* weights, const TKQstructure* penalty) = 0;

  // The penalty on `weights` described by `penalty`, whose head word names
  // the kind (compared without regard to case) and whose keywords carry the
  // parameters, each a number in the head of its value:
  //   absent or NONE   0.0
  //   QUADPENALTY      sum over i of e1*b*d/(b*d + 1) + e2*d with d = w_i^2;
  //                    EPSILON1 (e1) and EPSILON2 (e2) default to 0.0, BETA (b) to 1.0
  //   LWF              LEARNINGRATE * FORGETTINGRATE * sum over i of |w_i|;
  //                    both rates are required
  // A value that is not a number throws TKQstructure::Error
  // «(error :type invalid-message :number-expected <text>)»; a missing LWF
  // rate throws «(error :type invalid-message :expected <keyword>)», the
  // learning rate checked first. Any other head word asserts "false".
  // Reads nothing of this object.
  double Penalty(int numWeights, const double* weights, const TKQstructure* penalty) const;

 protected:
  // Copies only as the concrete measures, never sliced to this base.
  TErrorObj(const TErrorObj&) = default;
  TErrorObj& operator=(const TErrorObj&) = default;
};

// Root-mean-square error: the squared differences summed, divided by
// numOutputs, then by numPatterns, square-rooted. A penalty is averaged and
// rooted together with them.
class TErrorRMSObj : public TErrorObj {
 public:
  double errorSum = 0.0;

  explicit TErrorRMSObj(int outputs);

  void Reset() override;
  void AddPattern(const double* desired, const double* actual) override;
  // 0.0 while nothing has been compared (no pattern since construction or
  // the last Reset, or no outputs); a penalty added meanwhile is kept and
  // counts once a pattern arrives.
  double GetError() const override;
  void AddPenalty(int numWeights, const double* weights, const TKQstructure* penalty) override;
};

// Summed cross-entropy, not divided by anything. Per output, with desired t
// and actual y: -t*ln(y) - (1-t)*ln(1-y). At the ends of the range the
// logarithm is not taken: y exactly 1.0 adds 0.0 when t is exactly 1.0 and
// 1000000.0 otherwise, and likewise y exactly 0.0 adds 0.0 when t is exactly
// 0.0 and 1000000.0 otherwise.
class TErrorCrossEntropyObj : public TErrorObj {
 public:
  double errorSum = 0.0;

  explicit TErrorCrossEntropyObj(int outputs);

  void Reset() override;
  void AddPattern(const double* desired, const double* actual) override;
  double GetError() const override;
  void AddPenalty(int numWeights, const double* weights, const TKQstructure* penalty) override;
};

// How well `network` reproduces the inputs of `in`: every row's inputs are
// compared, by AddPattern on `err` (not Reset first), with the network's
// Propagate output for them (for a Kohonen map, the winner's weight vector);
// the result is err's GetError. Rows are walked as Quantize walks them
// (rewind, then one NextRow per slot), and the values compared are exactly
// the rows of Quantize(network, in), which this builds first: a table as
// large again is held while it runs.
//
// Asserts "in != nil" and "err != nil". Throws TException, category
// "Bad Parameter", location "QuantizationError", before any pattern is
// added, so a failed call leaves `err` as it was:
//   "Data Inputs Do Not Match Network"      the row width the walk delivers
//                                           (the input selection's length
//                                           when one is set) or the table's
//                                           inputs differ from the network's
//                                           input layer
//   "Error Measure Does Not Match Network"  err's numOutputs differs from it
//   and whatever Quantize rejects for a Kohonen map ("Invalid Map",
//   "No Winning Unit" with the row's slot in the details).
double QuantizationError(TBasicNetwork* network, Data* in, TErrorObj* err);

#endif

#include "ErrorObj.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "Assertion.h"
#include "Exception.h"
#include "KohonenNetwork.h"
#include "StrCaseCmp.h"

namespace {

constexpr double kCertainMiss = 1000000.0;

// The parameter under `keyword` as a number, or `fallback` when it is absent.
double RealOr(const TKQstructure& penalty, const char* keyword, double fallback) {
  const TKQstructure* value = penalty.Find(keyword);
  return value == nullptr ? fallback : TKQstructure::ToReal(value->head.c_str());
}

// A rate that has no sensible default: leaving it out is a malformed
// description, reported the way a missing required keyword is.
double RequiredReal(const TKQstructure& penalty, const char* keyword) {
  return TKQstructure::ToReal(penalty.GetRequired(keyword)->head.c_str());
}

// One output's cross-entropy term. The logarithm of 0 is never taken: an
// actual value at either end of the range is either exactly right or a
// certain miss, and 0 * ln(0) would otherwise turn an exact match into NaN.
double CrossEntropyTerm(double t, double y) {
  if (y == 1.0) return t == 1.0 ? 0.0 : kCertainMiss;
  if (y == 0.0) return t == 0.0 ? 0.0 : kCertainMiss;
  return -t * std::log(y) - (1.0 - t) * std::log(1.0 - y);
}

}  // namespace

// ---------------------------------------------------------------------------

TErrorObj::TErrorObj(int outputs) : numOutputs(outputs) {}

double TErrorObj::Penalty(int numWeights, const double* weights,
                          const TKQstructure* penalty) const {
  using tessel::strcasecmp;
  if (penalty == nullptr || strcasecmp(penalty->head.c_str(), "NONE") == 0) return 0.0;

  if (strcasecmp(penalty->head.c_str(), "QUADPENALTY") == 0) {
    const double epsilon1 = RealOr(*penalty, "EPSILON1", 0.0);
    const double epsilon2 = RealOr(*penalty, "EPSILON2", 0.0);
    const double beta = RealOr(*penalty, "BETA", 1.0);
    double sum = 0.0;
    for (int i = 0; i < numWeights; ++i) {
      const double d = weights[i] * weights[i];
      sum += epsilon1 * beta * d / (beta * d + 1.0) + epsilon2 * d;
    }
    return sum;
  }

  if (strcasecmp(penalty->head.c_str(), "LWF") == 0) {
    const double learningRate = RequiredReal(*penalty, "LEARNINGRATE");
    const double forgettingRate = RequiredReal(*penalty, "FORGETTINGRATE");
    double sum = 0.0;
    for (int i = 0; i < numWeights; ++i) sum += std::fabs(weights[i]);
    return (learningRate * forgettingRate) * sum;
  }

  TS_ASSERT(false);
  return 0.0;
}

// ---------------------------------------------------------------------------

TErrorRMSObj::TErrorRMSObj(int outputs) : TErrorObj(outputs) {}

void TErrorRMSObj::Reset() {
  numPatterns = 0;
  errorSum = 0.0;
}

void TErrorRMSObj::AddPattern(const double* desired, const double* actual) {
  for (int k = 0; k < numOutputs; ++k) {
    const double difference = desired[k] - actual[k];
    errorSum += difference * difference;
  }
  ++numPatterns;
}

double TErrorRMSObj::GetError() const {
  // The mean over nothing compared is not a number; an empty measure reports
  // no error instead of handing its caller a NaN or an infinity.
  if (numPatterns <= 0 || numOutputs <= 0) return 0.0;
  return std::sqrt(errorSum / numOutputs / numPatterns);
}

void TErrorRMSObj::AddPenalty(int numWeights, const double* weights,
                              const TKQstructure* penalty) {
  errorSum += Penalty(numWeights, weights, penalty);
}

// ---------------------------------------------------------------------------

TErrorCrossEntropyObj::TErrorCrossEntropyObj(int outputs) : TErrorObj(outputs) {}

void TErrorCrossEntropyObj::Reset() {
  numPatterns = 0;
  errorSum = 0.0;
}

void TErrorCrossEntropyObj::AddPattern(const double* desired, const double* actual) {
  for (int k = 0; k < numOutputs; ++k) errorSum += CrossEntropyTerm(desired[k], actual[k]);
  ++numPatterns;
}

double TErrorCrossEntropyObj::GetError() const { return errorSum; }

void TErrorCrossEntropyObj::AddPenalty(int numWeights, const double* weights,
                                       const TKQstructure* penalty) {
  errorSum += Penalty(numWeights, weights, penalty);
}

// ---------------------------------------------------------------------------

double QuantizationError(TBasicNetwork* network, Data* in, TErrorObj* err) {
  TS_ASSERT(in != nil);
  TS_ASSERT(err != nil);
  const char* const location = "QuantizationError";
  const int n = network->layers[network->inLayer]->numNeurons;
  if (in->GetNumInputs() != n || in->GetNumReadInputs() != n)
    throw TException("Data Inputs Do Not Match Network", "Bad Parameter", location);
  if (err->numOutputs != n)
    throw TException("Error Measure Does Not Match Network", "Bad Parameter", location);

  // Quantize checks the map and every row before anything is compared, and
  // its winner search is the map's own; what it rejects is reported as a
  // fault of this call.
  std::unique_ptr<Data> quantized;
  try {
    quantized.reset(Quantize(network, in));
  } catch (TException& e) {
    e.location = location;
    throw;
  }

  // Quantize appended exactly one row per slot into a table of as many
  // slots, so slot k holds the k-th row of the walk.
  std::vector<double> inputs(static_cast<std::size_t>(n));
  std::vector<double> outputs(static_cast<std::size_t>(n));
  for (int row = 0; row < quantized->GetNumRows(); ++row) {
    quantized->GetInputRow(row, inputs.data());
    quantized->GetOutputRow(row, outputs.data());
    err->AddPattern(inputs.data(), outputs.data());
  }
  return err->GetError();
}

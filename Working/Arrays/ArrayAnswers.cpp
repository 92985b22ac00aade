/*
 * These functions answer from a map's codebook and winner search, and recast what the label
 * reader, the prediction table and the clustering throw as TArrayFileError or TArrayError. Label
 * lists become one prediction per unit, which PredictRows then looks up by each row's winner.
 */
#include "ArrayAnswers.h"

#include <stdexcept>

#include "MapLabels.h"
#include "RowSource.h"
#include "UnitClusters.h"

std::vector<TLabelList> ReadArrayMapLabels(const std::string& fileName, const TArrayMap& map) {
  try {
    return ReadMapLabels(fileName, map.Codebook());
  } catch (const TInterchangeError& e) {
    // An error that carries no file of its own is put down to `fileName`, so the message and the
    // `file` field agree.
    const std::string file = e.file.empty() ? fileName : e.file;
    throw TArrayFileError{file + PlaceOf(e) + ": " + e.message, file, e.line, e.column};
  }
}

TUnitPredictions ArrayPredictions(const TArrayMap& map, const std::vector<TLabelList>& labels,
                                  TEmptyUnits empty, const std::string& name) {
  // Three lists for a map of 4 units give "map has 3 entries, the map has 4 units".
  if (labels.size() != static_cast<std::size_t>(map.Units()))
    throw TArrayError{name + " has " + std::to_string(labels.size()) + " entries, the map has " +
                      std::to_string(map.Units()) + " units"};
  try {
    return TUnitPredictions(map.Codebook(), labels, empty);
  } catch (const std::invalid_argument& e) {
    throw TArrayError{e.what()};  // counts checked above, and an array map always has a grid
  }
}

void PredictRows(const TArrayMap& map, const TUnitPredictions& units, const TRowBlock& rows,
                 int threads, TUnitPrediction* predictions, const TStopCheck& stop) {
  std::vector<int> winners(static_cast<std::size_t>(rows.rows));
  // Throws if any row has no winner, so ForUnit never gets a negative unit and `predictions` is
  // still untouched on failure.
  map.Winners(rows, winners.data(), threads, stop);
  for (int r = 0; r < rows.rows; ++r) predictions[r] = units.ForUnit(winners[r]);
}

std::vector<int> ClusterArrayMap(const TArrayMap& map, std::optional<int> k) {
  try {
    const TUnitClusters clusters = Cluster(map.Codebook());
    // `k` is not checked here: on 6 units, 0 or 7 makes CutAt throw, and the handler keeps its
    // text.
    return clusters.CutAt(k ? *k : clusters.ChooseClusterCount());
  } catch (const TUnitClusterError& e) {
    throw TArrayError{e.what()};
  }
}

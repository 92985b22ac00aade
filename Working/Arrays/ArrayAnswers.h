#ifndef TESSEL_ARRAYS_ARRAYANSWERS_H
#define TESSEL_ARRAYS_ARRAYANSWERS_H

// What a map answers for rows held in memory beyond their units: the label
// each row's unit predicts and the clusters of the units. The rules are the
// library's (UnitPredictions.h, UnitClusters.h), the ones TesselClassify and
// TesselCluster follow, so a caller with arrays gets the tools' answers.

#include <optional>
#include <string>
#include <vector>

#include "ArrayMap.h"
#include "ArrayTable.h"
#include "Label.h"
#include "UnitPredictions.h"

// The labels each unit of `map` won, one list per unit in unit order, from a
// map file Tessel wrote for this map (ReadMapLabels). Throws TArrayFileError
// whose message names the file and, for a fault inside it, the line: a file
// that cannot be read, one of another map (other units, other coordinates),
// one that keeps no labels.
std::vector<TLabelList> ReadArrayMapLabels(const std::string& fileName, const TArrayMap& map);

// What every unit of `map` predicts from `labels`, one list per unit (as
// BuildMap's table or a map file gives them). Throws TArrayError when the
// count of lists is not the map's units; `name` is what the caller calls the
// lists in that message.
TUnitPredictions ArrayPredictions(const TArrayMap& map, const std::vector<TLabelList>& labels,
                                  TEmptyUnits empty, const std::string& name = "map");

// The prediction of every row's winning unit into `predictions` (rows.rows
// values), the winners found as TArrayMap::Winners finds them, on `threads`
// threads with the same result for any number. Throws TArrayError as
// Winners does; `stop` as Winners takes it.
void PredictRows(const TArrayMap& map, const TUnitPredictions& units, const TRowBlock& rows,
                 int threads, TUnitPrediction* predictions, const TStopCheck& stop = {});

// Each unit's cluster, in unit order, numbered 0 .. k-1 in the order of the
// clusters' lowest units: the map's Ward clustering on its grid cut at `k`
// clusters, or without `k` at the count ChooseClusterCount gives. Throws
// TArrayError with the clustering's message for a `k` no cut of the map
// gives.
std::vector<int> ClusterArrayMap(const TArrayMap& map, std::optional<int> k);

#endif

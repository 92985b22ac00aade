#ifndef TESSEL_ARRAYS_ARRAYMAP_H
#define TESSEL_ARRAYS_ARRAYMAP_H

// The map operations on rows held in memory, for callers that have arrays
// rather than files (the Python module). Every result is the one the tools
// give for the same rows: winners from the winner search (the plain rule,
// the lower unit on ties), map tables from TKohonenNetwork::BuildMap, the
// measures from MeasureMap, the U-matrix from UnitDistances, maps trained by
// TrainNewMap and files written by FileTools.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ArrayTable.h"
#include "Codebook.h"
#include "Data.h"
#include "KohonenNetwork.h"
#include "Label.h"
#include "MapQuality.h"
#include "RowAnswers.h"
#include "StopCheck.h"
#include "TrainSettings.h"
#include "WinnerSearch.h"

// A map and the search over its weights. The weights never change after
// construction, so every const member may run on several threads at once.
// Movable, not copyable.
class TArrayMap {
 public:
  // A network file holding a Kohonen map, a SOM_PAK codebook or an ESOM .wts,
  // told apart by content. Throws TArrayFileError.
  static TArrayMap Load(const std::string& fileName);
  // `unitMajor` holds units * inputs weights, unit after unit, and `grid` the
  // sizes of the grid, the last coordinate varying fastest. Throws
  // TArrayError for no units or inputs, a grid that does not hold exactly
  // `units` units or has more dimensions than a network file takes, and a
  // weight that is not a finite number. `topology` lays the units on the grid
  // (GridTopology.h); one the grid cannot hold throws TArrayError with
  // TopologyFault's message.
  TArrayMap(int units, int inputs, const double* unitMajor, const std::vector<long long>& grid,
            const TTopology& topology = {});
  // Takes over a map; throws TArrayFileError naming `source` when the map is
  // inconsistent (TCodebook::Read refuses it).
  TArrayMap(std::unique_ptr<TKohonenNetwork> map, const std::string& source);

  TArrayMap(TArrayMap&&) noexcept;
  TArrayMap& operator=(TArrayMap&&) noexcept;
  ~TArrayMap();

  // As a network file, replacing `fileName` only once complete. Throws TArrayFileError.
  void Save(const std::string& fileName) const;

  // The map kept as a value and made again (Python's pickling): the network
  // file's text as Save writes it, with every weight exactly as it is (the
  // file keeps 15 digits) and what the map was trained with (a flat
  // rectangular map's file does not record it). FromState gives a map whose
  // winners are this one's and whose file is this one's byte for byte.
  // FromState throws TArrayError for a text that is not a map's network file
  // or weights that are not its units * inputs finite numbers.
  std::string NetworkText() const;
  TKohonenNetwork::TTrainedWith TrainedWith() const { return map_->trainedWith; }
  static TArrayMap FromState(const std::string& network, const std::vector<double>& weights,
                             TKohonenNetwork::TTrainedWith trainedWith);

  int Inputs() const { return codebook_->Inputs(); }
  int Units() const { return codebook_->Units(); }
  const std::vector<int>& Grid() const { return codebook_->Grid(); }
  const TTopology& Topology() const { return codebook_->Topology(); }
  const TCodebook& Codebook() const { return *codebook_; }
  // The grid coordinates of `unit` into `coordinates` (Grid().size() values).
  void Coordinates(int unit, int* coordinates) const { map_->UnitCoordinates(coordinates, unit); }

  // Every row's winning unit into `winners` (rows.rows values), the rows
  // shared out among `threads` threads in contiguous runs; the result does
  // not depend on their number. The threads are started at the first call
  // that needs them and kept for the next; where none can be started, the
  // caller's thread finds every run. Throws TArrayError (the first row at fault)
  // for rows whose inputs differ from the map's, a value that is not finite,
  // or a row with no unit nearer than the winner rule's limit.
  //
  // `stop`, in these and in the operations below, is called on the caller's
  // thread between chunks of rows and may stop the work by throwing
  // (StopCheck.h); the results do not depend on it.
  void Winners(const TRowBlock& rows, int* winners, int threads,
               const TStopCheck& stop = {}) const;
  // Every row's answer into `answers` (rows.rows values): its winning unit,
  // that unit's Euclidean distance and, with `second`, the unit next in line
  // (AnswerRows, so each is TesselClassify's for the same row). Shared out
  // and refused as Winners does; the result does not depend on `threads`.
  void Answers(const TRowBlock& rows, bool second, TRowAnswer* answers, int threads,
               const TStopCheck& stop = {}) const;
  // The quantization and topographic errors as TesselTrain prints them.
  // Throws TArrayError as Winners does; no rows measure 0.
  TMapQuality Quality(const TRowBlock& rows, int threads, const TStopCheck& stop = {}) const;
  // Each unit's mean distance to its grid neighbours in the map's topology,
  // in unit order.
  std::vector<double> UMatrix() const;

  // The map table Tessel writes for these rows and labels (one list per row;
  // the first label of each counts): one row per unit, its coordinates and
  // the labels it won. Throws TArrayError as Winners does, for a label list
  // per row missing, and for a label whose summed weight is not finite (the
  // map file could not be read back).
  std::unique_ptr<Data> BuildMap(const TRowBlock& rows, std::vector<TLabelList> labels,
                                 const TStopCheck& stop = {}) const;

 private:
  std::unique_ptr<TKohonenNetwork> map_;
  std::unique_ptr<const TCodebook> codebook_;
  std::unique_ptr<const TWinnerSearch> search_;  // reads *codebook_
  struct TThreads;
  std::unique_ptr<TThreads> threads_;  // Winners' threads, started at its first call that shares rows out
  // Runs find(from, to) over contiguous runs of the rows on up to `threads`
  // threads; each returns the first row of its run it could not answer, or
  // -1. Refuses the first such row of all.
  // With a `stop`, the runs are chunks of a bounded size handed to whichever
  // thread is free, so that the caller's thread calls it often.
  void ShareRows(const TRowBlock& rows, int threads, const std::function<int(int, int)>& find,
                 const TStopCheck& stop) const;
};

// A new map trained on `rows` as TesselTrain trains it on the same rows and
// options, checked by the checks TesselTrain's command line makes; the
// messages name the options as `names` does. Training
// that draws random numbers (random initialisation, online training) draws
// them from a generator that starts where a fresh process's does, so every
// call gives what a run of TesselTrain gives; such calls take turns. Throws
// TArrayError for rows TesselTrain refuses (none, a value not finite, values
// too far apart) and for options it refuses, with its message.
// `progress` is called after every epoch on the caller's thread, `stop` as
// TTrainOptions::stop says; either may stop the training by throwing.
TArrayMap TrainArrayMap(const TRowBlock& rows, const TTrainSettings& settings,
                        const TSettingNames& names, const TProgress& progress = {},
                        const TStopCheck& stop = {});

// Writes a map table (BuildMap's result) as Tessel writes its map file.
// Throws TArrayFileError.
void SaveMapTable(const std::string& fileName, const Data& table);

#endif

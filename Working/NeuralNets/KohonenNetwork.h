#ifndef TESSEL_NEURALNETS_KOHONENNETWORK_H
#define TESSEL_NEURALNETS_KOHONENNETWORK_H

#include "ConnectedNetwork.h"
#include "Data.h"
#include "GridTopology.h"
#include "KQML.h"

// The self-organizing map: three layers (0 empty, 1 the inputs, 2 the map
// units), the only weights in the fully connected block from layer 1 to
// layer 2, and the units arranged on a rectangular grid of `numDimensions`
// dimensions. Unit (c0, ..., ck) has index ((c0*d1 + c1)*d2 + c2)... + ck:
// the last coordinate varies fastest. The weight vector of unit i is
// w(0, i) .. w(n-1, i) of that block.
//
// The map operations (BuildMap, Classify, Quantize) check what they are
// given and throw TException (category "Bad Parameter", the operation as
// location) instead of reading past a buffer:
//   "Data Inputs Do Not Match Network"  the table's inputs, or the length of
//                                   its input selection, differ from the map's
//   "Data Has No Labels"            BuildMap of a table that keeps no labels
//   "Invalid Map"                   fewer than one dimension, a unit count that
//                                   is not the product of the dimensions, or
//                                   no weight block from layer 1 to layer 2
//   "No Winning Unit"               a row with a value that is not a finite
//                                   number, or no unit nearer than 1e30
// The message structure of such a record holds the slot of the row at fault
// under "row".
class TKohonenNetwork : public TConnectedNetwork {
 public:
  int numDimensions = 0;
  int* dimensions = nullptr;  // owned, numDimensions sizes
  // How the units lie on the grid: rectangular and flat unless the network
  // file or the training says otherwise (GridTopology.h). The winner rule
  // does not depend on it; neighbourhoods and the measures do.
  TTopology topology;
  // The neighbourhood the map was trained with, where known, so that a
  // format that records it (SOM_PAK's header) writes it back as it was.
  enum class TTrainedWith { Unknown, Gaussian, Bubble };
  TTrainedWith trainedWith = TTrainedWith::Unknown;

  // For the network file reader: three empty layer slots, no dimensions.
  TKohonenNetwork();
  // A map of `inputs` inputs on the given grid, every weight 0.0.
  TKohonenNetwork(int inputs, int numDims, const int* dims);
  ~TKohonenNetwork() override;

  TKohonenNetwork(const TKohonenNetwork&) = delete;
  TKohonenNetwork& operator=(const TKohonenNetwork&) = delete;

  // Nothing to copy when there are no dimensions; otherwise asserts
  // "parameters != NULL" and "dimensions != NULL".
  void GetDimensions(int* parameters) const;
  // Asserts "parameters != NULL" unless n is 0.
  void SetDimensions(int n, const int* parameters);

  // Draws new weights for the input-to-map block only.
  void Randomize(double lo, double hi) override;
  // FindWinner: `output` receives the winner's weight vector.
  void Propagate(const double* input, double* output) override;
  const char* GetNetworkType() const override;  // "Kohonen"

  // The unit whose weight vector is nearest to `input` (squared Euclidean
  // distance summed over the inputs in order; the lower index on ties), its
  // weight vector copied to `output`. A unit must be nearer than 1e30, which
  // is asserted ("bestsofar >= 0"); the map operations check rows first.
  int FindWinner(const double* input, double* output);
  // Both assert "dims != 0" on a map without dimensions.
  int UnitIndex(const int* coordinates) const;
  void UnitCoordinates(int* coordinates, int index) const;

  // One row per unit, in unit order: the unit's coordinates as inputs and,
  // as labels, the first label of every row it won, each text once with its
  // weights summed in row order. A row without labels still has a winner and
  // adds nothing. `err` is destroyed at once. The caller owns the result.
  Data* BuildMap(Data* table, TKQstructure* err);
  // One row per slot of `table`: the row's inputs and the winner's
  // coordinates as outputs. `err` is destroyed at once. The caller owns it.
  Data* Classify(Data* table, TKQstructure* err);
};

// UnitIndex for a given list of sizes.
int UnitIndexOf(int numDims, const int* dims, const int* coordinates);
// Per row: its inputs and the network's Propagate output (for a map, the
// winner's weight vector). Asserts "in != nil". The caller owns the result.
Data* Quantize(TBasicNetwork* network, Data* in);
// The grid sizes of a table made by BuildMap, one per input column.
void GetMapDimensions(Data* map, int* dims);
// Per row of a table made by Classify: a copy of the labels of the map unit
// it fell into, the grid derived from the map table.
Data* LabelClassified(Data* classified, Data* map);
// The same with the grid given. Asserts "Map -> GetNumInputs() == dimnum" and
// "dimnum == dimnumber".
Data* LabelClassifiedWith(Data* classified, Data* map, int numDims, const int* dims);

#endif

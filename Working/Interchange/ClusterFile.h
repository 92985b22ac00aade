#ifndef TESSEL_INTERCHANGE_CLUSTERFILE_H
#define TESSEL_INTERCHANGE_CLUSTERFILE_H

// Cluster files: which cluster each unit of a map belongs to, as TesselCluster
// writes them and TesselClassify and TesselPlot read them. One row per unit,
// in unit order: the unit's grid coordinates as its inputs and its cluster
// number (0 .. K-1, numbered in the order of the clusters' lowest units) as
// its one label. As a data set file it is laid out as Tessel's map files are
// (so Tessel's own readers read it); as CSV it has a header: the coordinates
// named by GridCoordinateNames, then "cluster".

#include <iosfwd>
#include <string>
#include <vector>

#include "Codebook.h"
#include "InputFormat.h"

// Writes `clusters` (one per unit of `codebook`, which carries a grid) as
// `format`: TFormat::DataSet or TFormat::Csv.
void WriteClusterFile(const TCodebook& codebook, const std::vector<int>& clusters, TFormat format,
                      std::ostream& out);

// The cluster of each unit of `codebook`, from a cluster file in either
// format (a pipe or gzip data too). Throws TInterchangeError, `file` filled,
// with line and column where known: a file that cannot be read, a table
// whose rows are not the map's units in order (another count of rows or of
// coordinates, a row at another unit's coordinates), a row whose label is
// not a cluster number below the number of units, or numbers that skip a
// cluster.
std::vector<int> ReadClusterFile(const std::string& fileName, const TCodebook& codebook);

#endif

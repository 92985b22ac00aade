#ifndef TESSEL_ARRAYS_ARRAYPICTURE_H
#define TESSEL_ARRAYS_ARRAYPICTURE_H

// The pictures of a map held in memory, drawn from what TesselPlot's inputs
// would give it: a map file or the label lists BuildMap makes (--map), rows
// with their labels (--data), a cluster file or a cluster per unit
// (--clusters). The summary is made by the library's own functions in
// TesselPlot's order, so DrawSvg and DrawHtml give TesselPlot's bytes for
// the same map and inputs.

#include <string>
#include <vector>

#include "ArrayMap.h"
#include "ArrayTable.h"
#include "Label.h"
#include "MapPicture.h"
#include "MapSummary.h"

struct TArrayPictureSources {
  std::string mapFile;                                 // a map file Tessel wrote, or
  const std::vector<TLabelList>* mapLabels = nullptr;  // per unit its labels, as BuildMap's table
  const TRowBlock* rows = nullptr;                     // rows to project
  const std::vector<TLabelList>* rowLabels = nullptr;  // and a label list per row
  std::vector<std::string> inputNames;                 // empty, or one per input: the planes' names
  std::string clusterFile;                             // a cluster file of the map, or
  const std::vector<long long>* clusters = nullptr;    // per unit its cluster
};

// What the pictures show of `map` from `sources`. The labels come from the
// map's lists when they are given, else from the rows' labels; the hits
// from the rows when given, else from the lists' weights. Throws
// TArrayFileError for a file that cannot be read or is not this map's (the
// message as TesselPlot's), TArrayError for rows refused as Winners refuses
// them, lists not one per unit, and clusters not one per unit from 0 up with
// none skipped (`clusters` in the messages).
TMapSummary ArrayPictureSummary(const TArrayMap& map, const TArrayPictureSources& sources);

// Writes the picture as TesselPlot writes OUTPUT of that name: an HTML page
// for ".html", the SVG for ".svg", gzip-compressed for ".svgz", replacing
// the file only once complete. Throws TArrayError for another name and for
// a picture DrawSvg refuses, TArrayFileError when the file cannot be written.
void SaveArrayPicture(const std::string& fileName, const TMapSummary& summary,
                      const TPictureOptions& options);

#endif

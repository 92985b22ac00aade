#ifndef TESSEL_API_TESSEL_H
#define TESSEL_API_TESSEL_H

// Tessel's self-organizing maps for C++ programs, everything in namespace
// tessel:
//
//   tessel::Map map = tessel::Map::Load("iris.wts");
//   tessel::Table table = tessel::ReadTable("iris.dat");
//   std::vector<int> winners = map.Winners(table.View());
//   map.BuildMapFile(table.View(), table.labels).Save("iris.map");
//   tessel::TrainOptions options;
//   options.grid = {12, 8};
//   tessel::Train(table.View(), options).Save("iris-again.wts");
//
// Failures throw tessel::Error (tessel/Error.h), which names the file, line
// and column or the row at fault.

#include <tessel/Error.h>
#include <tessel/Map.h>
#include <tessel/Table.h>
#include <tessel/Train.h>

#endif

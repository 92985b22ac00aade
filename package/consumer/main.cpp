// Maps a labelled data set onto a map as Tessel does, through the installed
// API alone:
//   tessel_consumer MapFile DataFile OutFile
// The map may be a network file, a SOM_PAK codebook or an ESOM .wts.
#include <cstdio>

#include <tessel/tessel.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: tessel_consumer MapFile DataFile OutFile\n");
    return 1;
  }
  try {
    const tessel::Map map = tessel::Map::Load(argv[1]);
    const tessel::Table table = tessel::ReadTable(argv[2]);
    map.BuildMapFile(table.View(), table.labels).Save(argv[3]);
    return 0;
  } catch (const tessel::Error& e) {
    std::fprintf(stderr, "tessel_consumer: %s\n", e.what());
    return 1;
  }
}

/*
 * Sets up temporary-file removal on signals before the run, which may create such files.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ClusterCommand.h"
#include "TemporaryFiles.h"

int main(int argc, char** argv) {
  RemoveTemporaryFilesOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunTesselCluster(args, std::cout, std::cerr);
}

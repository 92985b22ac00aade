/*
 * Sets up the removal of temporary files on signals first, then hands arguments and streams to
 * RunTesselTrain and returns its status.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "TemporaryFiles.h"
#include "TrainCommand.h"

int main(int argc, char** argv) {
  RemoveTemporaryFilesOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunTesselTrain(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}

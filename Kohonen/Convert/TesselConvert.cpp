/*
 * Passes the command line to the converter and returns its exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ConvertCommand.h"
#include "TemporaryFiles.h"

int main(int argc, char** argv) {
  // Must come before the run starts writing files.
  RemoveTemporaryFilesOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunTesselConvert(args, std::cout, std::cerr);
}

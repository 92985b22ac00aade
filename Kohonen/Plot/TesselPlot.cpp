/*
 * Passes the command-line arguments and the standard streams to RunTesselPlot and returns its
 * status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "PlotCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunTesselPlot(args, std::cout, std::cerr);
}

/*
 * Hands the arguments, less the program name, to RunTesselConvert and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ConvertCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunTesselConvert(args, std::cout, std::cerr);
}

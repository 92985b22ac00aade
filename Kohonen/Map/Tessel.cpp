#include <iostream>

#include "Driver.h"

int main(int argc, char** argv) { return RunTessel(argc, argv, std::cout, std::cerr); }

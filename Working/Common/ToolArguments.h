#ifndef TESSEL_COMMON_TOOLARGUMENTS_H
#define TESSEL_COMMON_TOOLARGUMENTS_H

// The command lines of the tools that read the interchange formats, split
// the one way they all take them: an argument that starts with "-" (but not
// "-" alone, which names standard input) is an option, "--" makes every
// argument after it a file, and an option's value follows it as the next
// argument or after "=" ("--grid 10x8" or "--grid=10x8").

#include <string>
#include <utility>
#include <vector>

struct TToolArguments {
  bool help = false;     // "--help" or "-h" anywhere before "--"
  bool version = false;  // "--version" anywhere before "--"
  std::vector<std::string> files;
  // Options in the order given, each with its value (empty for a flag).
  std::vector<std::pair<std::string, std::string>> options;
};

// Thrown for a command line that cannot be split; `message` names the option.
struct TArgumentError {
  std::string message;
};

// Splits `args` (without the program's name). `flags` take no value,
// `valued` take one; any other option throws "unknown option 'NAME'", a flag
// with "=" "NAME takes no value", a valued option at the end "NAME needs a
// value". With --help or --version nothing else is looked at.
TToolArguments SplitArguments(const std::vector<std::string>& args,
                              const std::vector<std::string>& flags,
                              const std::vector<std::string>& valued);

#endif

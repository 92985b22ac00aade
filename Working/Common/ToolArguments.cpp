/*
 * Splits a command line in two passes. The first looks only for help and version before "--" and,
 * on finding either, returns with no files or options, so "--bad --help" is no error. The second
 * sorts the arguments into files and options in order, and throws at the first it cannot place.
 */
#include "ToolArguments.h"

#include <algorithm>

namespace {

bool Among(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TToolArguments SplitArguments(const std::vector<std::string>& args,
                              const std::vector<std::string>& flags,
                              const std::vector<std::string>& valued) {
  TToolArguments split;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    split.help = split.help || arg == "--help" || arg == "-h";
    split.version = split.version || arg == "--version";
  }
  if (split.help || split.version) return split;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      split.files.insert(split.files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         args.end());
      break;
    }
    // Takes the empty argument as a file too, as well as "-".
    if (arg.size() < 2 || arg[0] != '-') {
      split.files.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Without "=", `equals` is npos and the name is the whole argument. Only the first "=" splits:
    // "--label=a=b" has the value "a=b".
    const std::string name = arg.substr(0, equals);
    if (Among(flags, name)) {
      if (equals != std::string::npos) throw TArgumentError{name + " takes no value"};
      split.options.emplace_back(name, std::string());
      continue;
    }
    if (!Among(valued, name)) throw TArgumentError{"unknown option '" + name + "'"};
    if (equals != std::string::npos) {
      split.options.emplace_back(name, arg.substr(equals + 1));
    } else {
      if (i + 1 >= args.size()) throw TArgumentError{name + " needs a value"};
      // Steps past the value, so the loop never sees it as an argument and it may start with "-".
      split.options.emplace_back(name, args[++i]);
    }
  }
  return split;
}

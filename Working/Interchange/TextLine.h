#ifndef TESSEL_INTERCHANGE_TEXTLINE_H
#define TESSEL_INTERCHANGE_TEXTLINE_H

// Lines of blank-separated tokens, as SOM_PAK and ESOM files hold them.

#include <string>
#include <string_view>
#include <vector>

#include "ParseTools.h"

// The longest line the readers accept; a longer one is refused, not stored.
constexpr std::size_t kMaxTextLine = std::size_t{1} << 24;

// The next line without its line end (LF or CRLF) into `line`; false at the
// end of the input. `number` receives the line's 1-based number. Throws
// TInterchangeError for a line over kMaxTextLine.
bool ReadTextLine(TBufferedReader& in, std::string& line, long long& number);

// The tokens of `line`, separated by blanks, tabs and carriage returns.
void SplitBlanks(std::string_view line, std::vector<std::string_view>& tokens);

#endif

#ifndef TESSEL_FUZZ_NONFINITE_H
#define TESSEL_FUZZ_NONFINITE_H

#include <string_view>

// Whether a written file holds "inf" or "nan" as a token of its own. The
// readers take a number too large for a double as infinity, the writers then
// print it as "inf", and no reader takes that text back: the network
// target's round-trip check leaves such files out.
inline bool HoldsNonFiniteNumber(std::string_view text) {
  std::string_view::size_type start = 0;
  for (std::string_view::size_type i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (c > ' ' && c <= '~' && c != ',' && c != '=' && c != '[' && c != ']') continue;
    std::string_view token = text.substr(start, i - start);
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
    if (token == "inf" || token == "nan") return true;
    start = i + 1;
  }
  return false;
}

#endif

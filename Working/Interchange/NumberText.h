#ifndef TESSEL_INTERCHANGE_NUMBERTEXT_H
#define TESSEL_INTERCHANGE_NUMBERTEXT_H

// Numbers in the interchange files, both ways.

#include <optional>
#include <string>
#include <string_view>

// The shortest text that reads back to exactly `value` (std::to_chars), so a
// written file gives the same doubles when read: "0.1", "1e+300", "-0".
// Appended to `out`.
void AppendNumber(std::string& out, double value);

enum class TNumberParse { Number, Missing, NotANumber, NotFinite };

// A whole field as a number: blanks around it are allowed, a leading "+" too;
// the result is correctly rounded like strtod. An empty field, "NA" and
// "NaN" (any case) are Missing; "inf" and values beyond the doubles
// NotFinite; anything else that is not one number NotANumber.
TNumberParse ParseNumberText(std::string_view text, double& value);

// A whole field as a decimal integer in [lo, hi]; nothing otherwise.
std::optional<long long> ParseIntegerText(std::string_view text, long long lo, long long hi);

#endif

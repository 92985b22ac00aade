#ifndef TESSEL_PLOT_SVGTEXT_H
#define TESSEL_PLOT_SVGTEXT_H

// The text of an SVG (or HTML) document as it is written: markup appended
// as given, character data escaped, numbers in one fixed form.
//
// Numbers never go through the locale or iostreams: std::to_chars writes
// them, so a picture has the same bytes on every machine. Whole numbers
// (pixel positions and sizes) are written as integers; values in the
// shortest form that reads back to the same double, or rounded to a given
// number of significant digits for a legend.
//
// Escaped text is well-formed XML whatever the input bytes: & < > " become
// references, line ends and tabs inside attribute values too (a parser would
// turn them into blanks), and every byte that is not part of a valid UTF-8
// character allowed in XML 1.0 (control bytes, bad sequences, surrogates,
// U+FFFE and U+FFFF) becomes U+FFFD.

#include <string>
#include <string_view>

class TSvgText {
 public:
  TSvgText& Raw(std::string_view markup) {
    text_.append(markup);
    return *this;
  }
  TSvgText& Escaped(std::string_view text, bool inAttribute = false);
  TSvgText& Int(long long value);
  TSvgText& Number(double value);
  TSvgText& Number(double value, int significant);
  // At most `decimals` digits after the point, trailing zeros dropped.
  TSvgText& Fixed(double value, int decimals);

  // ` name="value"`.
  TSvgText& Attr(std::string_view name, long long value);
  TSvgText& Attr(std::string_view name, std::string_view value);
  TSvgText& Attr(std::string_view name, const char* value) {
    return Attr(name, std::string_view(value));
  }

  const std::string& Str() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// The shortest text that reads back to `value` ("0.1", "1e+300", "inf"),
// and the same rounded to `significant` digits ("0.2608"). Never localised.
std::string NumberText(double value);
std::string NumberText(double value, int significant);
std::string FixedText(double value, int decimals);

#endif

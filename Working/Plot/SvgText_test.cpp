/*
 * Checks the escaping and number text of SvgText against fixed expected strings, and feeds escaped
 * text back through the strict reader in TestXml.h. The last test turns to that reader itself,
 * because accepting a document proves something only if malformed ones are refused.
 */
#include "SvgText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "TestXml.h"

namespace {

// One input with both expected results, which differ only where line feeds and tabs are concerned.
struct EscapeCase {
  const char* name;
  std::string input;
  std::string text;       // as character data
  std::string attribute;  // inside an attribute value
};

TEST(SvgText, EscapesEveryInputIntoWellFormedXml) {
  const std::string bad = "\xEF\xBF\xBD";
  // The "controls" input has its length given as 5 because the zero byte would otherwise end it.
  // Its literal is split after \x01, or the following b would be read as another hex digit. In the
  // bad sequences every byte gives its own replacement, so the three bytes of a surrogate give
  // three.
  const EscapeCase cases[] = {
      {"markup", "a&b<c>d\"e'", "a&amp;b&lt;c&gt;d&quot;e'", "a&amp;b&lt;c&gt;d&quot;e'"},
      {"line ends", "a\nb\tc\rd", "a\nb\tc&#13;d", "a&#10;b&#9;c&#13;d"},
      {"controls",
       std::string("a\x01"
                   "b\0c",
                   5),
       "a" + bad + "b" + bad + "c", "a" + bad + "b" + bad + "c"},
      {"valid UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xB8",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xB8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xB8"},
      {"lone bytes", "\x80x\xFFy\xC3", bad + "x" + bad + "y" + bad, bad + "x" + bad + "y" + bad},
      {"overlong slash", "\xC0\xAF", bad + bad, bad + bad},
      {"surrogate", "\xED\xA0\x80", bad + bad + bad, bad + bad + bad},
      {"U+FFFE", "\xEF\xBF\xBE", bad + bad + bad, bad + bad + bad},
      {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad, bad + bad + bad + bad},
      {"cut short", "\xE2\x82", bad + bad, bad + bad},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, TSvgText().Escaped(c.input).Str());
    EXPECT_EQ(c.attribute, TSvgText().Escaped(c.input, true).Str());
    // Puts the same input in an attribute and in the element's text, so one parse covers both
    // forms of escaping.
    const std::string doc =
        TSvgText().Raw("<a").Attr("v", c.input).Raw(">").Escaped(c.input).Raw("</a>").Take();
    EXPECT_NO_THROW(TXmlReader(doc).Read()) << doc;
  }
}

// The shortest form reads back to the same double, as strtod reads it; the
// rounded forms match printf's, whatever the locale says about the point.
TEST(SvgText, WritesNumbersInOneFormEverywhere) {
  const double numbers[] = {
      0.0,   -0.0,    0.1,    1.0 / 3,       2.5,
      1e300, -1e-300, 5e-324, 123456789.125, std::numeric_limits<double>::max()};
  // The result is null when this locale is not installed; the numbers are then checked under the
  // locale already in force.
  const char* const previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const double v : numbers) {
    const std::string shortest = NumberText(v);
    EXPECT_EQ(v, std::strtod(shortest.c_str(), nullptr)) << shortest;
    EXPECT_EQ(std::string::npos, shortest.find(','));
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.4g", v);
    // Under the German locale printf writes a decimal comma, which is turned back into a point
    // before comparing.
    std::string expected = printed;
    for (char& ch : expected)
      if (ch == ',') ch = '.';
    EXPECT_EQ(expected, NumberText(v, 4)) << v;
  }
  if (previous != nullptr) std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ("inf", NumberText(std::numeric_limits<double>::infinity()));
  EXPECT_EQ("0.1", NumberText(0.1));
  EXPECT_EQ("0.3333333333333333", NumberText(1.0 / 3));

  struct FixedCase {
    double value;
    int decimals;
    const char* text;
  };
  // 0.125 is exact in binary, so it is a true tie and goes to the even digit, 0.12. 1e20 shows
  // that zeros before the point survive the trimming.
  const FixedCase fixed[] = {{9.6, 2, "9.6"},  {14.4, 2, "14.4"},
                             {3.0, 2, "3"},    {0.125, 2, "0.12"},
                             {-0.001, 2, "0"}, {1e20, 2, "100000000000000000000"}};
  for (const FixedCase& f : fixed) EXPECT_EQ(f.text, FixedText(f.value, f.decimals)) << f.value;
  EXPECT_EQ(" n=\"-12\" t=\"a&amp;b\"", TSvgText().Attr("n", -12).Attr("t", "a&b").Str());
}

// The reader the picture tests rely on must refuse what a browser's XML
// parser refuses.
TEST(SvgText, TestReaderRefusesMalformedXml) {
  const char* const bad[] = {"<a>",
                             "<a></b>",
                             "<a b=c/>",
                             "<a b=\"<\"/>",
                             "<a>&nbsp;</a>",
                             "<a/><b/>",
                             "<a b=\"1\" b=\"2\"/>",
                             "<a>x &y</a>",
                             "<a b=\"1\"c=\"2\"/>"};
  // TXmlReader keeps a reference to its string, so the temporary made from `text` must live until
  // Read returns; it does, as both are in one expression.
  for (const char* text : bad) EXPECT_THROW(TXmlReader(text).Read(), std::runtime_error) << text;
  const auto elements = TXmlReader("<a x=\"1&amp;2\">t<b/>u</a>").Read();
  // An element is stored before its children, so "a" comes first and "b" second. The text on both
  // sides of "b" is joined into "tu".
  ASSERT_EQ(2u, elements.size());
  EXPECT_EQ("1&2", elements[0].attributes.at("x"));
  EXPECT_EQ("tu", elements[0].text);
  EXPECT_EQ(1, elements[1].depth);
}

}  // namespace

#ifndef TESSEL_PLOT_TESTXML_H
#define TESSEL_PLOT_TESTXML_H

// A strict reader of the XML the pictures are written in, for the tests: one
// root element, tags that match, attributes quoted and unique, the five
// predefined entities and character references only, no '<' or bare '&' in
// text or values. It knows no DOCTYPE, processing instruction, comment or
// CDATA, since the pictures have none. Returns every element in document
// order, or throws std::runtime_error saying where the text stops being
// well-formed.

#include <cctype>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct TXmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // values with references resolved
  std::string text;                               // the character data directly inside
  int depth = 0;
};

class TXmlReader {
 public:
  explicit TXmlReader(const std::string& text) : s_(text) {}

  std::vector<TXmlElement> Read() {
    SkipBlanks();
    if (!At('<')) Fail("no root element");
    Element(0);
    SkipBlanks();
    if (i_ != s_.size()) Fail("content after the root element");
    return std::move(elements_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(i_));
  }
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void Expect(char c) {
    if (!At(c)) Fail(std::string("expected '") + c + "'");
    ++i_;
  }
  void SkipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
      ++i_;
  }
  std::string Name() {
    const std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                              s_[i_] == '_' || s_[i_] == ':' || s_[i_] == '.'))
      ++i_;
    if (i_ == start) Fail("expected a name");
    return s_.substr(start, i_ - start);
  }
  // Text up to `stop`, with references resolved.
  std::string CharacterData(char stop) {
    std::string out;
    while (i_ < s_.size() && s_[i_] != stop) {
      const char c = s_[i_];
      if (c == '<') Fail("'<' inside a value");
      if (c != '&') {
        out += c;
        ++i_;
        continue;
      }
      const std::size_t semicolon = s_.find(';', i_);
      if (semicolon == std::string::npos) Fail("unterminated reference");
      const std::string ref = s_.substr(i_ + 1, semicolon - i_ - 1);
      if (ref == "amp")
        out += '&';
      else if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string digits = ref.substr(hex ? 2 : 1);
        if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                           : "0123456789") != std::string::npos)
          Fail("bad character reference");
        const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
        if (code < 0x80)
          out += static_cast<char>(code);
        else
          out += "?";  // the tests look at ASCII only
      } else {
        Fail("unknown entity &" + ref + ";");
      }
      i_ = semicolon + 1;
    }
    return out;
  }
  void Element(int depth) {
    Expect('<');
    TXmlElement e;
    e.name = Name();
    e.depth = depth;
    const std::size_t index = elements_.size();
    for (;;) {
      const std::size_t before = i_;
      SkipBlanks();
      if (At('/') || At('>')) break;
      if (i_ == before) Fail("no blank before an attribute");
      const std::string name = Name();
      Expect('=');
      if (!At('"') && !At('\'')) Fail("unquoted value");
      const char quote = s_[i_++];
      const std::string value = CharacterData(quote);
      Expect(quote);
      if (!e.attributes.emplace(name, value).second) Fail("attribute " + name + " twice");
    }
    elements_.push_back(e);
    if (At('/')) {
      ++i_;
      Expect('>');
      return;
    }
    Expect('>');
    for (;;) {
      elements_[index].text += CharacterData('<');
      if (i_ >= s_.size()) Fail("unclosed <" + e.name + ">");
      if (i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        i_ += 2;
        if (Name() != e.name) Fail("mismatched end tag for <" + e.name + ">");
        SkipBlanks();
        Expect('>');
        return;
      }
      Element(depth + 1);
    }
  }

  const std::string& s_;
  std::size_t i_ = 0;
  std::vector<TXmlElement> elements_;
};

#endif

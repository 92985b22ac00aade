/*
 * Forwards the reading of tags, tokens and typed settings to the tokenizer held in tokens_, and
 * writes the same bracketed tag syntax to a caller's stream. The typed writers turn their value
 * into text and fill a Tag, and WriteTag then sets its spacing and line end. To put several items
 * in one bracket, a caller uses OpenBracket, writes the items with bracket false, then uses
 * CloseBracket with the same flag as OpenBracket.
 */
#include "ParseTools.h"

#include <ostream>
#include <string>
#include <utility>

#include "Assertion.h"
#include "TextForm.h"

// ---- Tokens, tags and typed settings ---------------------------------------

std::string FileTools::GetToken(TBufferedReader& in) { return tokens_.GetToken(in); }

void FileTools::SkipComment(TBufferedReader& in) { tokens_.SkipComment(in); }

Tag FileTools::ReadTag(const char* blockdef, TBufferedReader& in, bool inside) {
  return tokens_.ReadTag(blockdef, in, inside);
}

std::string FileTools::ExpectBlockStart(const Tag& tag, TBufferedReader& in,
                                        const char* expected) {
  return tokens_.ExpectBlockStart(tag, in, expected);
}

void FileTools::ExpectEnd(const Tag& tag, TBufferedReader& in) { tokens_.ExpectEnd(tag, in); }

std::string FileTools::ReadString(const Tag& tag, TBufferedReader& in, const char* s,
                                  const char* required) {
  return tokens_.ReadString(tag, in, s, required);
}

long FileTools::ReadInteger(const Tag& tag, TBufferedReader& in, const char* s) {
  return tokens_.ReadInteger(tag, in, s);
}

double FileTools::ReadNumber(const Tag& tag, TBufferedReader& in, const char* s) {
  return tokens_.ReadNumber(tag, in, s);
}

double FileTools::ReadNumberToken(const Tag& tag, TBufferedReader& in) {
  return tokens_.ReadNumberToken(tag, in);
}

long FileTools::ParseInteger(TBufferedReader& in, std::string_view text) {
  return tokens_.ParseInteger(in, text);
}

double FileTools::ParseNumber(TBufferedReader& in, std::string_view text) {
  return tokens_.ParseNumber(in, text);
}

void FileTools::ThrowAt(const TBufferedReader& in, std::string text) {
  TBlockTokenizer::ThrowAt(in, std::move(text));
}

// ---- Tag writers -----------------------------------------------------------

void FileTools::WriteTag(const Tag& tag, std::ostream& out, bool bracket) {
  switch (tag.kind) {
    case TAG_FORMAT_VERSION:
      TS_ASSERT(bracket);
      out << "[FormatVersion = 1.0]";
      LineEnd(out);
      // The second line end leaves a blank line after the version tag.
      LineEnd(out);
      return;
    case TAG_END:
      TS_ASSERT(bracket);
      // An end tag without a name writes nothing, not even a line end; the bracket assertion still
      // comes first.
      if (tag.name.empty()) return;
      out << "[~" << tag.name << ']';
      LineEnd(out);
      return;
    case TAG_PLAIN:
      if (bracket) {
        out << '[' << tag.name << ']';
        LineEnd(out);
      } else {
        // The space separates this item from the next and stays in front of a closing bracket, as
        // in "[All ActivationFunction=sigmoid ]".
        out << tag.name << ' ';
      }
      return;
    case TAG_VALUE:
      if (bracket) {
        out << '[' << tag.name << " = " << tag.value << ']';
        LineEnd(out);
      } else {
        // Unlike the full tag above, an item has no spaces around its equals sign; the space after
        // it marks its end.
        out << tag.name << '=' << tag.value << ' ';
      }
      return;
    // Bracket makes no difference to a token: it gets no brackets and no line end, so the caller
    // ends the line with WriteNewLine.
    case TAG_TOKEN:
      out << tag.name << ' ';
      return;
    default:
      TS_ASSERT(0);
  }
}

void FileTools::OpenBracket(std::ostream& out, bool bracket) {
  if (bracket) out << '[';
}

void FileTools::CloseBracket(std::ostream& out, bool bracket, bool newline) {
  // Without a bracket, newline is ignored too, so the line stays open.
  if (!bracket) return;
  out << ']';
  if (newline) LineEnd(out);
}

void FileTools::WriteFormatVersion(std::ostream& out) {
  Tag tag;
  tag.kind = TAG_FORMAT_VERSION;
  WriteTag(tag, out, true);
}

void FileTools::WriteNewLine(std::ostream& out) { LineEnd(out); }

void FileTools::WriteBlockStart(std::ostream& out, const char* keyword, bool bracket) {
  Tag tag;
  tag.kind = TAG_PLAIN;
  tag.name = keyword;
  WriteTag(tag, out, bracket);
}

void FileTools::WriteBlockEnd(std::ostream& out, const char* keyword) {
  if (keyword == nullptr) return;
  Tag tag;
  tag.kind = TAG_END;
  tag.name = keyword;
  // Bracket has to be true here, because WriteTag asserts on an end tag without it.
  WriteTag(tag, out, true);
}

void FileTools::WriteString(std::ostream& out, const char* keyword, const char* value,
                            bool bracket) {
  Tag tag;
  tag.kind = TAG_VALUE;
  tag.name = keyword;
  tag.value = value;
  WriteTag(tag, out, bracket);
}

void FileTools::WriteInteger(std::ostream& out, const char* keyword, long value, bool bracket) {
  // A 64-bit long needs at most 20 characters with its sign, plus the terminating null, so 32 hold
  // any value.
  char text[32];
  std::snprintf(text, sizeof text, "%ld", value);
  WriteString(out, keyword, text, bracket);
}

void FileTools::WriteNumber(std::ostream& out, const char* keyword, double value,
                            int precision, bool bracket) {
  std::string text;
  AppendFixed(text, value, precision);
  WriteString(out, keyword, text.c_str(), bracket);
}

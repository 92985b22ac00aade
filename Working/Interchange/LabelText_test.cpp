/*
 * Checks the escaping of labels in both directions, against fixed examples, against the block
 * syntax's own tokenizer and at the length limit.
 */
#include "LabelText.h"

#include <gtest/gtest.h>

#include <string>

#include "ParseTools.h"

namespace {

TEST(LabelText, EscapesWhatAWordCannotHold) {
  struct Case { const char* text; const char* word; };
  // Escaping goes by bytes, not characters: the accented letter is two bytes and becomes two
  // escapes.
  const Case cases[] = {
      {"setosa", "setosa"},         {"Iris setosa", "Iris%20setosa"}, {"a=b", "a%3Db"},
      {"50%", "50%25"},             {"[x]", "%5Bx%5D"},               {"/*", "%2F%2A"},
      {"a,b", "a%2Cb"},             {"<>", "%3C%3E"},                 {"\xC3\xA9", "%C3%A9"},
      {"tab\there", "tab%09here"},  {"Iris-versicolor", "Iris-versicolor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.word, EncodeLabel(c.text).value_or("(none)")) << c.text;
    EXPECT_EQ(c.text, DecodeLabel(c.word));
  }
}

// Every word must read back from the block syntax as the one token written.
TEST(LabelText, EveryByteRoundTripsThroughTheBlockSyntax) {
  std::string all;
  // Starts at 1, so the zero byte is left out.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  const std::string word = EncodeLabel(all).value();
  EXPECT_EQ(all, DecodeLabel(word));
  TBufferedReader in(word);
  FileTools tools;
  EXPECT_EQ(word, tools.GetToken(in));
  // Nothing may be left after the first token; otherwise the word was split.
  EXPECT_EQ("", tools.GetToken(in));
}

TEST(LabelText, RefusesWhatExceedsATokenAndKeepsPercentInTokens) {
  // Each space takes three bytes, and a third of the limit plus one of them is just too long.
  // Plain letters may fill the limit exactly, as the next line shows.
  EXPECT_FALSE(EncodeLabel(std::string(FileTools::kBufferSize / 3 + 1, ' ')));
  EXPECT_TRUE(EncodeLabel(std::string(FileTools::kBufferSize, 'a')));
  // EncodeLabel would make "%2520" of the "%20" here; the token form leaves it alone.
  EXPECT_EQ("red%20x", EncodeLabelToken("red%20x").value());
  EXPECT_EQ("a%3Db", EncodeLabelToken("a=b").value());
  EXPECT_EQ("100%", DecodeLabel("100%"));
  EXPECT_EQ("%zz", DecodeLabel("%zz"));
}

}  // namespace

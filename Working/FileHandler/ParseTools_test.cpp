/*
 * Checks the tag writers of FileTools at the level of single characters. One test sends a sequence
 * of writer calls into a stream buffer that logs its flushes, then compares the text with a golden
 * file and the flush positions with the newlines. The other expects the process to exit on tags
 * that WriteTag refuses.
 */
#include "ParseTools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

// Records where the stream was flushed, so a test sees that every line end
// flushes.
class FlushLog : public std::stringbuf {
 public:
  std::vector<std::size_t> flushedAt;

 protected:
  // Called when the stream is flushed; the text length at that moment is the flush position.
  // Returning 0 reports success, so the stream stays usable.
  int sync() override {
    flushedAt.push_back(str().size());
    return 0;
  }
};

TEST(TagWriterTest, WritesExactSpacingAndNumberFormats) {
  FlushLog log;
  std::ostream out(&log);
  FileTools tools;
  tools.WriteFormatVersion(out);
  tools.WriteBlockStart(out, "NeuralNetwork", true);
  tools.WriteString(out, "NetworkType", "Kohonen", true);
  tools.WriteInteger(out, "Rows", 12, true);
  tools.WriteInteger(out, "Offset", -3, true);
  tools.OpenBracket(out, true);
  tools.WriteBlockStart(out, "All", false);
  tools.WriteString(out, "ActivationFunction", "sigmoid", false);
  tools.CloseBracket(out, true, true);
  // False here and in the matching CloseBracket writes neither brackets nor a line end, so these
  // items and the two tokens share one line, ended by WriteNewLine.
  tools.OpenBracket(out, false);
  tools.WriteInteger(out, "Rows", 12, false);
  tools.WriteNumber(out, "Gain", 1, 15, false);
  tools.WriteNumber(out, "Weight", 0.5, 9, false);
  tools.WriteNumber(out, "Big", 1e20, 15, false);
  tools.WriteNumber(out, "Small", -2.5e-10, 9, false);
  tools.CloseBracket(out, false, true);
  Tag token;
  token.kind = TAG_TOKEN;
  token.name = "0.25";
  tools.WriteTag(token, out, true);
  tools.WriteTag(token, out, false);
  tools.WriteNewLine(out);
  tools.OpenBracket(out, true);
  tools.CloseBracket(out, true, false);
  tools.WriteNewLine(out);
  tools.WriteNumber(out, "Gain", 1, 15, true);
  tools.WriteBlockEnd(out, nullptr);
  tools.WriteBlockEnd(out, "NeuralNetwork");
  EXPECT_EQ(ReadFileText(TESSEL_TESTDATA "/tag_writers.golden"), log.str());

  // Every line end flushed, right after its newline, and nothing else did.
  std::vector<std::size_t> newlines;
  const std::string text = log.str();
  // A flush right after the newline at index i sees i + 1 characters. The version tag has 21, so
  // its two line ends give 22 and 23.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') newlines.push_back(i + 1);
  EXPECT_EQ(newlines, log.flushedAt);
}

TEST(TagWriterDeathTest, KindsThatCannotBeWrittenAssert) {
  std::ostringstream out;
  FileTools tools;
  Tag tag;
  tag.kind = TAG_FORMAT_VERSION;
  EXPECT_EXIT(tools.WriteTag(tag, out, false), testing::ExitedWithCode(3),
              "Assertion failed: bracket, file ParseTools\\.cpp, line ");
  tag.kind = TAG_END;
  tag.name = "Data";
  EXPECT_EXIT(tools.WriteTag(tag, out, false), testing::ExitedWithCode(3),
              "Assertion failed: bracket, file ParseTools\\.cpp, line ");
  // No case of WriteTag handles this kind, so it reaches the default branch even with bracket
  // true.
  tag.kind = 4;
  EXPECT_EXIT(tools.WriteTag(tag, out, true), testing::ExitedWithCode(3),
              "Assertion failed: 0, file ParseTools\\.cpp, line ");
}

}  // namespace

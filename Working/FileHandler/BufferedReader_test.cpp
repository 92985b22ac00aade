/*
 * Checks that TBufferedReader hands out the same bytes, line counts and offsets however small its
 * buffer is. The tests that read a file write a known text to a temporary path, open it with a
 * buffer of a few bytes so that refills come often, and delete it at the end. Tokens() drives a
 * reader through the tokenizer, and the other tests call Get, Unget, Seek and LineStartFrom
 * directly.
 */
#include "BufferedReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ParseTools.h"
#include "TestFiles.h"

namespace {

// The tokens of the input, as the tokenizer reads them through the reader.
std::vector<std::string> Tokens(TBufferedReader& in) {
  FileTools tools;
  std::vector<std::string> got;
  for (std::string t = tools.GetToken(in); !t.empty(); t = tools.GetToken(in)) got.push_back(t);
  return got;
}

// Refills must keep tokens, one step of Unget and the line count intact,
// wherever a buffer boundary falls.
TEST(BufferedReaderTest, FileReadsLikeMemoryForEveryBufferSize) {
  // The last literal is split because 'e' is a hex digit: "\xFFend" would take it into the escape.
  // The 0xFF byte must come out as 255, not as EOF.
  const std::string text =
      "[FormatVersion = 1.0]\n[DataSet] /* a /* b */ c */\n[Rows=2]\n"
      "0.333333333333333,1e-7 [cat dog=0.5]\r\n" + std::string(FileTools::kBufferSize, 'w') +
      "/*x*/[~DataSet]\n\xFF" "end";
  const std::string path = TempPath("tokens.txt");
  WriteFileText(path, text);

  TBufferedReader memory(text);
  const std::vector<std::string> expected = Tokens(memory);
  // Pins the count, so that two equally short token lists cannot pass as equal.
  ASSERT_EQ(26u, expected.size());
  // 0 takes the default size, and 2 is the smallest buffer Open makes: after the first refill each
  // further one brings a single new byte.
  for (const std::size_t size : {0, 2, 3, 4, 5, 7, 16, 1023, 1024, 1025, 4096}) {
    SCOPED_TRACE(size);
    const auto file = TBufferedReader::Open(path.c_str(), size);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(expected, Tokens(*file));
    // The text holds five newlines and counting starts at 1, hence 6.
    EXPECT_EQ(6, file->Line());
    EXPECT_EQ(static_cast<long long>(text.size()), file->Tell());
  }
  std::remove(path.c_str());
}

TEST(BufferedReaderTest, UngetStepsBackOverLinesAndRefills) {
  const std::string path = TempPath("unget.txt");
  WriteFileText(path, "ab\ncd");
  const auto in = TBufferedReader::Open(path.c_str(), 2);
  ASSERT_NE(nullptr, in);
  std::string seen;
  for (int c = in->Get(); c != EOF; c = in->Get()) {
    in->Unget();
    EXPECT_EQ(c, in->Get());  // the same byte again, with the line unchanged
    seen += static_cast<char>(c);
    seen += std::to_string(in->Line());
  }
  // A newline counts once it is read, so it is itself followed by 2. Unget takes that count back
  // and the second Get adds it again.
  EXPECT_EQ("a1b1\n2c2d2", seen);
  EXPECT_EQ(5, in->Size());
  std::remove(path.c_str());
}

TEST(BufferedReaderTest, SeekMovesWithinAndBeyondTheBuffer) {
  const std::string path = TempPath("seek.txt");
  WriteFileText(path, "0123456789");
  const auto in = TBufferedReader::Open(path.c_str(), 4);
  ASSERT_NE(nullptr, in);
  // With 4 bytes buffered, 7 and 1 each drop the buffer; 2 then lies inside "1234" and only moves
  // the position; 9 and 0 drop it again.
  for (const long long to : {7LL, 1LL, 2LL, 9LL, 0LL}) {
    in->Seek(to);
    EXPECT_EQ(to, in->Tell());
    EXPECT_EQ('0' + to, in->Get());
  }
  in->Seek(10);
  EXPECT_EQ(EOF, in->Get());
  in->Seek(50);
  EXPECT_EQ(EOF, in->Get());
  std::remove(path.c_str());
}

// Readers that share a file each read at their own offset, interleaved,
// and line starts are found without moving any of them.
TEST(BufferedReaderTest, SharedReadersKeepTheirOwnPlace) {
  const std::string path = TempPath("shared.txt");
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
  WriteFileText(path, text);
  const auto first = TBufferedReader::Open(path.c_str(), 5);
  ASSERT_NE(nullptr, first);
  const auto second = TBufferedReader::Share(*first, {}, 3);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(first->Size(), second->Size());
  second->Seek(1000);
  std::string a, b;
  for (int i = 0; i < 500; ++i) {
    a += static_cast<char>(first->Get());
    b += static_cast<char>(second->Get());
  }
  EXPECT_EQ(text.substr(0, 500), a);
  EXPECT_EQ(text.substr(1000, 500), b);
  for (const long long at : {1LL, 5LL, 6LL, 7LL, 1000LL, 2500LL}) {
    const std::size_t newline = text.find('\n', static_cast<std::size_t>(at) - 1);
    EXPECT_EQ(static_cast<long long>(newline + 1), first->LineStartFrom(at)) << at;
  }
  EXPECT_EQ(first->Size(), first->LineStartFrom(first->Size() - 1));  // the last byte ends a line
  EXPECT_EQ(first->Size(), first->LineStartFrom(first->Size() + 9));
  EXPECT_EQ(500, first->Tell());
  EXPECT_EQ(1500, second->Tell());
  TBufferedReader memory("a\nb");
  EXPECT_EQ(nullptr, TBufferedReader::Share(memory, {}));
  // A line does start at offset 2, but a text in memory is not searched, so the answer is its
  // size, 3.
  EXPECT_EQ(memory.Size(), memory.LineStartFrom(1));
  std::remove(path.c_str());
}

TEST(BufferedReaderTest, MissingFileOrFolderDoesNotOpen) {
  EXPECT_EQ(nullptr, TBufferedReader::Open(TempPath("no-such-file.txt").c_str()));
  EXPECT_EQ(nullptr, TBufferedReader::Open(TESSEL_TESTDATA));
}

}  // namespace

/*
 * Feeds Gunzip with members made by GzipText, whole, joined, cut short or altered, and compares
 * the text or the error that comes out. Inflated stands in for both ends: its source hands out
 * small pieces and its sink gathers the output.
 */
#include "Gzip.h"

#include <gtest/gtest.h>

#include <string>

#include "GzipText_test.h"
#include "RowSource.h"

namespace {

// The decompressed text, or "error: message"; the input handed out in
// pieces of `piece` bytes, as a pipe gives it.
std::string Inflated(const std::string& data, std::uint64_t limit = kGunzipLimit, std::size_t piece = 7) {
  std::size_t at = 0;
  std::string out;
  try {
    const std::uint64_t n = Gunzip(
        [&](unsigned char* bytes, std::size_t size) {
          // Once all is handed out this is 0, which Gunzip takes as the end of input.
          const std::size_t take = std::min({size, piece, data.size() - at});
          data.copy(reinterpret_cast<char*>(bytes), take, at);
          at += take;
          return take;
        },
        [&](const unsigned char* bytes, std::size_t size) { out.append(reinterpret_cast<const char*>(bytes), size); },
        limit);
    // The count returned must agree with what the sink was given.
    EXPECT_EQ(out.size(), n);
    return out;
  } catch (const TInterchangeError& e) {
    return "error: " + e.message;
  }
}

TEST(Gzip, ToldByItsFirstTwoBytes) {
  const std::string gz = GzipText("x");
  const auto head = reinterpret_cast<const unsigned char*>(gz.data());
  EXPECT_TRUE(IsGzip(head, 2));
  EXPECT_FALSE(IsGzip(head, 1));
  const unsigned char other[] = {0x1f, 0x8c};
  EXPECT_FALSE(IsGzip(other, 2));
}

TEST(Gzip, DecompressesEveryMemberInTurnWhateverThePieces) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i) + " 0.5 [a]\n";
  EXPECT_EQ(big, Inflated(GzipText(big), kGunzipLimit, 1 << 16));
  // One byte at a time, so the headers and trailers are split across reads; the empty member in
  // the middle must not end the output.
  EXPECT_EQ("ab\ncd\n", Inflated(GzipText("ab\n") + GzipText("") + GzipText("cd\n"), kGunzipLimit, 1));
  EXPECT_EQ("", Inflated(GzipText("")));
}

TEST(Gzip, RefusesCutOffDamagedAndOversizedData) {
  const std::string text = "1 2 [a]\n3 4 [b]\n";
  const std::string gz = GzipText(text);
  // Each proper prefix must fail, the empty one too, since Gunzip starts out expecting a member.
  for (std::size_t n = 0; n < gz.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ("error: not a complete gzip file", Inflated(gz.substr(0, n)));
  }
  struct Case { std::size_t at; char byte; const char* message; };
  // Byte 2 is the header's compression method; the last eight bytes are the CRC and then the
  // length, low byte first, so 99 replaces the 16 of this text.
  const Case cases[] = {
      {2, 9, "error: unknown compression method"},
      {gz.size() - 8, 0, "error: incorrect data check"},    // the CRC
      {gz.size() - 4, 99, "error: incorrect length check"},  // the length
  };
  for (const Case& c : cases) {
    std::string bad = gz;
    bad[c.at] = c.byte;
    EXPECT_EQ(c.message, Inflated(bad)) << c.at;
  }
  // Bytes after a member are taken as the start of another, so they fail the header check.
  EXPECT_EQ("error: incorrect header check", Inflated(gz + "trailing"));
  // The limit is inclusive: 16 bytes pass under a limit of 16 and fail under 15.
  EXPECT_EQ(text, Inflated(gz, text.size()));
  EXPECT_EQ("error: it decompresses to more than 15 bytes", Inflated(gz, text.size() - 1));
}

}  // namespace

#include "GzipWriter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "Gzip.h"
#include "RowSource.h"

namespace {

std::string Inflated(const std::string& data) {
  std::size_t at = 0;
  std::string out;
  try {
    Gunzip(
        [&](unsigned char* bytes, std::size_t size) {
          const std::size_t take = std::min(size, data.size() - at);
          data.copy(reinterpret_cast<char*>(bytes), take, at);
          at += take;
          return take;
        },
        [&](const unsigned char* bytes, std::size_t size) { out.append(reinterpret_cast<const char*>(bytes), size); });
    return out;
  } catch (const TInterchangeError& e) {
    return "error: " + e.message;
  }
}

// `text` put into a TGzipBuffer in pieces of `piece` bytes (0: one put per
// character), with a flush after each piece when `flush`.
std::string Compressed(const std::string& text, std::size_t piece, bool flush) {
  std::stringbuf to;
  TGzipBuffer gzip(to);
  std::ostream out(&gzip);
  if (piece == 0) {
    for (char c : text) out.put(c);
  } else {
    for (std::size_t at = 0; at < text.size(); at += piece) {
      out.write(text.data() + at, static_cast<std::streamsize>(std::min(piece, text.size() - at)));
      if (flush) out.flush();
    }
  }
  EXPECT_TRUE(out.good());
  EXPECT_TRUE(gzip.Finish());
  return to.str();
}

std::string Sample() {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += std::to_string(i * 7919 % 10007) + " 0.25 [unit" + std::to_string(i % 13) + "]\n";
  return text;  // over 64 KiB several times, so the gathering wraps
}

// However a stream hands the text over, in single characters, small or
// large writes, flushed or not, the same bytes come out, and they decompress
// to the text.
TEST(GzipWriter, TheSameTextGivesTheSameBytesHoweverItIsWritten) {
  const std::string text = Sample();
  const std::string once = Compressed(text, text.size(), false);
  EXPECT_EQ(text, Inflated(once));
  EXPECT_LT(once.size(), text.size() / 3);
  const struct { std::size_t piece; bool flush; } cases[] = {{0, false}, {1, true}, {1000, true}, {70000, false}, {1 << 20, true}};
  for (const auto& c : cases) EXPECT_EQ(once, Compressed(text, c.piece, c.flush)) << c.piece;
  EXPECT_EQ("", Inflated(Compressed("", 1, false)));
}

// The header holds no name and no time, and a fixed OS byte: nothing of
// when or where the file was written.
TEST(GzipWriter, TheHeaderHoldsNoNameNoTimeAndAFixedSystem) {
  const std::string gz = Compressed("1 2 [a]\n", 100, false);
  ASSERT_GE(gz.size(), 18u);
  const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 10), gz.substr(0, 10));
}

// A sink that takes a few bytes and then refuses.
class TShortSink : public std::streambuf {
 public:
  explicit TShortSink(std::size_t room) : room_(room) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const std::streamsize take = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_));
    room_ -= static_cast<std::size_t>(take);
    return take;
  }
  int_type overflow(int_type c) override { return room_ == 0 ? traits_type::eof() : (--room_, c); }

 private:
  std::size_t room_;
};

// A sink that takes less than it is given fails the whole: the stream goes
// bad once it shows, and Finish says so, whether the failure came early
// (the stream's later writes dropped) or only with the trailer.
TEST(GzipWriter, ASinkThatRefusesFailsTheStreamAndFinish) {
  const std::string text = Sample();
  for (std::size_t room : {std::size_t{0}, std::size_t{100}, Compressed(text, text.size(), false).size() - 1}) {
    SCOPED_TRACE(room);
    TShortSink sink(room);
    TGzipBuffer gzip(sink);
    std::ostream out(&gzip);
    out << text;
    EXPECT_FALSE(gzip.Finish());
    EXPECT_FALSE(gzip.Finish());  // and stays failed
  }
  TShortSink early(10);
  TGzipBuffer gzip(early);
  std::ostream out(&gzip);
  out << text;
  EXPECT_TRUE(out.bad());
  EXPECT_FALSE(gzip.Finish());
}

TEST(GzipWriter, ANameEndingInGzAsksForCompression) {
  const struct { const char* name; bool gzip; const char* without; } cases[] = {
      {"map.wts.gz", true, "map.wts"}, {"x.gz", true, "x"}, {".gz", true, ""},    {"dir.gz/map.wts", false, "dir.gz/map.wts"},
      {"map.GZ", false, "map.GZ"},     {"map.tgz", false, "map.tgz"},               {"map.gzip", false, "map.gzip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.gzip, NamesGzip(c.name)) << c.name;
    EXPECT_EQ(c.without, WithoutGzip(c.name)) << c.name;
  }
}

}  // namespace

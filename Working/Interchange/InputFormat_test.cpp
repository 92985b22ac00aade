#include "InputFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"

namespace {

TEST(InputFormat, RecognisesTheFormatFromTheContent) {
  struct Case { const char* text; TFormat format; };
  const Case cases[] = {
      {"[FormatVersion = 1.0]\n[DataSet]\n", TFormat::DataSet},
      {"/* a map */\n[NeuralNetwork]\n", TFormat::Network},
      {"\n  [neuralnetwork]\n", TFormat::Network},
      {"% 150\n% 5\n", TFormat::EsomLrn},
      {"%3\n", TFormat::EsomLrn},
      {"% 10 12 1\n% 4\n", TFormat::EsomWts},
      {"#n a b\n3\n1 2 3 x\n", TFormat::SomPakData},
      {"3 rect 4 2 gaussian\n", TFormat::SomPakCodes},
      {"3 hexa 4 2 bubble\n", TFormat::SomPakCodes},
      {"4 some words\n", TFormat::SomPakData},
      {"150,4,setosa,versicolor,virginica\n", TFormat::Csv},
      {"150 4\n", TFormat::Csv},
      {"a,b\n1,2\n", TFormat::Csv},
      {"\xEF\xBB\xBF" "3\n", TFormat::Csv},
      {"", TFormat::Csv},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("sniffed");
    WriteFileText(path, c.text);
    EXPECT_STREQ(FormatName(c.format), FormatName(SniffFormat(path))) << c.text;
  }
}

TEST(InputFormat, NamesEveryFormatBothWays) {
  for (int i = 0; i <= static_cast<int>(TFormat::EsomNames); ++i) {
    const auto format = static_cast<TFormat>(i);
    EXPECT_EQ(format, FormatNamed(FormatName(format)).value());
  }
  EXPECT_FALSE(FormatNamed("sompak"));
}

}  // namespace

#include "InputFormat.h"

#include <climits>
#include <string_view>

#include "StrCaseCmp.h"

#include "NumberText.h"
#include "TextLine.h"

namespace {

const char* const kNames[] = {"dataset",  "network",  "csv",     "sompak-data", "sompak-codes",
                              "esom-lrn", "esom-wts", "esom-bm", "esom-umx",    "esom-names"};

// The first block's name in the block syntax, or empty.
std::string FirstBlock(TBufferedReader& in) {
  FileTools tools;
  try {
    const Tag tag = tools.ReadTag(nullptr, in, false);
    return tag.name;
  } catch (const FileTools::Error&) {
    return {};
  }
}

}  // namespace

const char* FormatName(TFormat format) { return kNames[static_cast<int>(format)]; }

std::optional<TFormat> FormatNamed(const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
    if (name == kNames[i]) return static_cast<TFormat>(i);
  return {};
}

bool HoldsTable(TFormat format) {
  return format == TFormat::DataSet || format == TFormat::Csv || format == TFormat::SomPakData ||
         format == TFormat::EsomLrn;
}

TFormat SniffFormat(const std::string& fileName) {
  std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(fileName.c_str());
  if (!in) ThrowInterchange("cannot open the file");
  std::string line;
  long long number = 0;
  std::vector<std::string_view> tokens;
  // Skips a byte order mark, which only a CSV file would carry.
  if (in->Get() != EOF) in->Unget();
  if (in->Buffered().substr(0, 3) == "\xEF\xBB\xBF") return TFormat::Csv;
  for (;;) {
    const int c = in->Get();
    if (c == EOF) return TFormat::Csv;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    in->Unget();
    if (c == '[' || c == '/') {
      const std::string block = FirstBlock(*in);
      if (tessel::strcasecmp(block.c_str(), "NeuralNetwork") == 0) return TFormat::Network;
      return TFormat::DataSet;
    }
    ReadTextLine(*in, line, number);
    if (c == '#') continue;  // a SOM_PAK or ESOM comment
    if (c == '%') {
      SplitBlanks(std::string_view(line).substr(1), tokens);
      return tokens.size() == 1 ? TFormat::EsomLrn : TFormat::EsomWts;
    }
    SplitBlanks(line, tokens);
    double second = 0;
    if (line.find(',') == std::string::npos && !tokens.empty() && ParseIntegerText(tokens[0], 1, LLONG_MAX)) {
      if (tokens.size() >= 4 && (tokens[1] == "rect" || tokens[1] == "hexa")) return TFormat::SomPakCodes;
      if (tokens.size() == 1 || ParseNumberText(tokens[1], second) != TNumberParse::Number)
        return TFormat::SomPakData;
    }
    return TFormat::Csv;
  }
}

bool ApplyTableOption(const std::string& name, std::string value, TTableOptions& options) {
  if (name == "--columns" || name == "--label" || name == "--weight") {
    if (value.empty()) ThrowInterchange(name + " needs a column");
    (name == "--columns" ? options.csv.columns : name == "--label" ? options.csv.label : options.csv.weight) = value;
  } else if (name == "--delimiter") {
    if (value == "tab") value = "\t";
    if (value.size() != 1 || value == "\"" || value == "\n" || value == "\r")
      ThrowInterchange("--delimiter: give one character other than a quote or a line end, or \"tab\"");
    options.csv.delimiter = value[0];
  } else if (name == "--missing") {
    if (value != "drop-row" && value != "refuse") ThrowInterchange("--missing: give drop-row or refuse");
    options.missing = value == "drop-row" ? TMissing::DropRow : TMissing::Refuse;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> SourceNotes(const TRowSource& source) {
  const auto* sompak = dynamic_cast<const TSomPakDataSource*>(&source);
  return sompak != nullptr ? sompak->Notes() : std::vector<std::string>();
}

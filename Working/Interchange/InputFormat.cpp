/*
 * Tells a file's format from its first significant line, converts formats to and from their names,
 * applies table options from a command line, and gathers what a row source has to tell the user.
 * SniffFormat looks no further than it needs and falls back to CSV, so only a file that cannot be
 * opened makes it throw. The options accumulate in one TTableOptions over successive calls. The
 * notes are found by testing the source's class, and InputOnlyNotes adds to those of SourceNotes.
 */
#include "InputFormat.h"

#include <climits>
#include <string_view>

#include "StrCaseCmp.h"

#include "NumberText.h"
#include "TextLine.h"

namespace {

// Kept in the order of TFormat: FormatName indexes by the enum's value and FormatNamed casts the
// index back, so index 3 must be the name of SomPakData.
const char* const kNames[] = {"dataset",  "network",  "csv",     "sompak-data", "sompak-codes",
                              "esom-lrn", "esom-wts", "esom-bm", "esom-umx",    "esom-names"};

// The first block's name in the block syntax, or empty.
std::string FirstBlock(TBufferedReader& in) {
  // A text that does not parse yields an empty name instead of an error, and SniffFormat then
  // answers DataSet.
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
      // The "%" is cut off before splitting, so "%3" and "% 3" both count as one number, while "%
      // 10 12 1" counts as three.
      SplitBlanks(std::string_view(line).substr(1), tokens);
      return tokens.size() == 1 ? TFormat::EsomLrn : TFormat::EsomWts;
    }
    SplitBlanks(line, tokens);
    double second = 0;
    // The second token decides between SOM_PAK data and CSV: "4 some words" is data with a comment
    // after the count, but "150 4" looks like a row of numbers and falls through to CSV.
    if (line.find(',') == std::string::npos && !tokens.empty() && ParseIntegerText(tokens[0], 1, LLONG_MAX)) {
      if (tokens.size() >= 4 && (tokens[1] == "rect" || tokens[1] == "hexa")) return TFormat::SomPakCodes;
      if (tokens.size() == 1 || ParseNumberText(tokens[1], second) != TNumberParse::Number)
        return TFormat::SomPakData;
    }
    return TFormat::Csv;
  }
}

bool ApplyTableOption(const std::string& name, std::string value, TTableOptions& options) {
  TCsvOptions& csv = options.csv;
  if (name == "--columns" || name == "--label" || name == "--weight" || name == "--key") {
    if (value.empty()) ThrowInterchange(name + " needs a column");
    (name == "--columns"  ? csv.columns
     : name == "--label"  ? csv.label
     : name == "--weight" ? csv.weight
                          : csv.key) = value;
  } else if (name == "--delimiter") {
    // Returns before the final check, since runs of blanks cannot clash with a decimal comma.
    if (value == "whitespace") {
      csv.split = TSplit::Whitespace;
      return true;
    }
    if (value == "tab") value = "\t";
    if (value.size() != 1 || value == "\"" || value == "\n" || value == "\r")
      ThrowInterchange("--delimiter: give one character other than a quote or a line end, or \"tab\"");
    csv.delimiter = value[0];
    csv.split = TSplit::Delimiter;
  } else if (name == "--decimal") {
    if (value != "." && value != ",") ThrowInterchange("--decimal: give . or , (the decimal mark of the numbers)");
    csv.decimal = value[0];
  } else if (name == "--skip-lines") {
    const auto lines = ParseIntegerText(value, 0, LLONG_MAX);
    // The digits-only test refuses signs and any other extra characters, whatever the parser
    // itself accepts.
    if (!lines || value.find_first_not_of("0123456789") != std::string::npos)
      ThrowInterchange("--skip-lines: give a whole number of lines, not \"" + value + "\"");
    csv.skipLines = *lines;
  } else if (name == "--missing") {
    if (value != "drop-row" && value != "refuse") ThrowInterchange("--missing: give drop-row or refuse");
    options.missing = value == "drop-row" ? TMissing::DropRow : TMissing::Refuse;
  } else {
    return false;
  }
  // Checked after each option, so either order is caught; the option just given is already stored
  // when this throws. The split must be tested too, because the delimiter is a comma by default:
  // "--decimal ," alone leaves the split on Detect and passes.
  if (csv.decimal == ',' && csv.split == TSplit::Delimiter && csv.delimiter == ',')
    ThrowInterchange("--decimal ,: a comma cannot be both the decimal mark and the delimiter; give "
                     "--delimiter ';' (or tab, or whitespace) with it");
  return true;
}

std::vector<std::string> SourceNotes(const TRowSource& source) {
  if (const auto* csv = dynamic_cast<const TCsvSource*>(&source)) return csv->Notes();
  const auto* sompak = dynamic_cast<const TSomPakDataSource*>(&source);
  return sompak != nullptr ? sompak->Notes() : std::vector<std::string>();
}

std::vector<std::string> InputOnlyNotes(const TRowSource& source) {
  std::vector<std::string> notes = SourceNotes(source);
  if (const auto* csv = dynamic_cast<const TCsvSource*>(&source); csv != nullptr && csv->WeightColumn() >= 0)
  {
    // The column index counts from 0 and is negative without a weight column; the note counts from
    // 1, so index 2 reads "column 3". The name is left out when the header has none for it.
    const std::size_t c = static_cast<std::size_t>(csv->WeightColumn());
    const std::vector<std::string>& names = csv->HeaderNames();
    notes.push_back("note: column " + std::to_string(c + 1) +
                    (c < names.size() && !names[c].empty() ? " (\"" + names[c] + "\")" : std::string()) +
                    " holds weights, which are not used here: every row counts once");
  }
  const auto* sompak = dynamic_cast<const TSomPakDataSource*>(&source);
  // Set while rows are read, so the note appears only when this is called after the pass.
  if (sompak != nullptr && sompak->WeightLine() > 0)
    notes.push_back("note: line " + std::to_string(sompak->WeightLine()) +
                    ": \"weight=\" is not used here (nor on later lines): every row counts once");
  return notes;
}

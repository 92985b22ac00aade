/*
 * Reads ESOM .lrn data, with an optional .cls beside it, as a stream of labelled rows, and writes
 * such a pair from a row source. Construction and Rewind both open the inputs afresh and parse the
 * headers, which fix the column layout that Next applies to the rows. With a class file, Next
 * takes one class row per data row and demands the same key, so the two readers must advance
 * together. inClassFile_ tells the catch blocks whether a fault gets the class file's name. The
 * writer goes over its source twice, because the counts and class names stand before the rows.
 */
#include "EsomLrn.h"

#include <climits>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "LabelText.h"
#include "NumberText.h"
#include "TextLine.h"

namespace {

// The mark counts only as the very first character: a line that begins with a blank and then "#"
// is taken as data.
bool IsComment(const std::string& line) { return !line.empty() && line[0] == '#'; }
bool IsHeader(const std::string& line) { return !line.empty() && line[0] == '%'; }

// The next line that is not a comment or blank; false at the end.
bool NextLine(TBufferedReader& in, std::string& line, long long& number) {
  std::vector<std::string_view> tokens;
  while (ReadTextLine(in, line, number)) {
    if (IsComment(line)) continue;
    SplitBlanks(line, tokens);
    if (!tokens.empty()) return true;
  }
  return false;
}

// A "% <count>" line's count.
long long HeaderCount(TBufferedReader& in, std::string& line, const char* what, long long lo) {
  long long number = 0;
  std::vector<std::string_view> tokens;
  if (!NextLine(in, line, number) || !IsHeader(line))
    ThrowInterchange(std::string("a \"% ") + what + "\" header line expected", number);
  SplitBlanks(std::string_view(line).substr(1), tokens);
  // Only the first word after the "%" is used, so "% 3 rows" gives 3; a bare "%" fails like a bad
  // number.
  const auto n = tokens.empty() ? std::nullopt : ParseIntegerText(tokens[0], lo, INT_MAX);
  if (!n) ThrowInterchange(std::string("the ") + what + " must be a whole number from " + std::to_string(lo), number, 1);
  return *n;
}

}  // namespace

std::string ClassFileFor(const std::string& lrnName) {
  const std::size_t slash = lrnName.rfind('/');
  const std::size_t dot = lrnName.rfind('.');
  // A dot before the last slash belongs to a directory, so "a.b/c" becomes "a.b/c.cls" and not
  // "a.cls".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return lrnName + ".cls";
  return lrnName.substr(0, dot) + ".cls";
}

TEsomLrnSource::TEsomLrnSource(TOpenInput openData, TOpenInput openClasses, std::string classFile)
    : openData_(std::move(openData)), openClasses_(std::move(openClasses)), classFile_(std::move(classFile)) {
  // The headers are read at once, so Inputs() is right before the first Next and a bad header
  // throws from the constructor.
  Rewind();
}

void TEsomLrnSource::ReadDataHeader() {
  TBufferedReader& in = *data_;
  rows_ = HeaderCount(in, line_, "rows", 0);
  // A row needs two bytes at least: checked before any row is expected.
  if (in.Size() != LLONG_MAX && rows_ > in.Size() / 2)
    ThrowInterchange("the header gives " + std::to_string(rows_) + " rows, more than the file holds", 1);
  // At least 2 columns: the key and one input.
  width_ = static_cast<std::size_t>(HeaderCount(in, line_, "columns", 2));
  if (in.Size() != LLONG_MAX && static_cast<long long>(width_) > in.Size())
    ThrowInterchange("the header gives more columns than the file holds", in.Line() - 1);
  long long number = 0;
  std::vector<std::string_view> tokens;
  if (!NextLine(in, line_, number) || !IsHeader(line_))
    ThrowInterchange("a \"% types\" header line expected", number);
  SplitBlanks(std::string_view(line_).substr(1), tokens);
  if (tokens.size() != width_)
    ThrowInterchange(std::to_string(tokens.size()) + " column types where the header gives " +
                         std::to_string(width_) + " columns",
                     number);
  inputs_.clear();
  int keys = 0;
  for (std::size_t i = 0; i < width_; ++i) {
    // For the types 9 1 0 1, keyColumn_ becomes 0 and inputs_ holds 1 and 3; the third column
    // still counts towards width_ but its values are never parsed.
    if (tokens[i] == "9") {
      ++keys;
      keyColumn_ = i;
    } else if (tokens[i] == "1") {
      inputs_.push_back(i);
    }
  }
  if (keys != 1) ThrowInterchange("exactly one key column (type 9) is needed", number);
  if (inputs_.empty()) ThrowInterchange("no data column (type 1)", number);
  // Further "%" lines (the names) are skipped as the rows are read.
}

void TEsomLrnSource::ReadClassHeader() {
  inClassFile_ = true;
  TBufferedReader& in = *classes_;
  // The count must be a number but is not kept; a class file with too few rows comes to light in
  // NextRow.
  HeaderCount(in, line_, "rows", 0);
  names_.clear();
  pendingClass_.clear();
  long long number = 0;
  std::vector<std::string_view> tokens;
  while (NextLine(in, line_, number)) {
    if (!IsHeader(line_)) {
      // The header's end shows only once the first row has been read, so that row is kept with its
      // line number for NextRow to use before it reads on.
      pendingClass_ = line_;
      pendingLine_ = number;
      break;
    }
    SplitBlanks(std::string_view(line_).substr(1), tokens);
    // A "%" line with a single word names no class and is passed over.
    if (tokens.size() < 2) continue;
    const auto cls = ParseIntegerText(tokens[0], 0, LLONG_MAX);
    if (!cls) ThrowInterchange("a class line must begin with the class number", number, 1);
    if (names_.size() >= static_cast<std::size_t>(kMaxEsomClasses))
      ThrowInterchange("more than " + std::to_string(kMaxEsomClasses) + " class names", number);
    const auto word = EncodeLabelToken(tokens[1]);
    if (!word) ThrowInterchange("a class name longer than a data set can hold", number, 2);
    // A later line for the same class number replaces the earlier name; words after the name, such
    // as colours, are not looked at.
    names_[*cls] = *word;
  }
  // Stays true when something above throws, which is how Rewind's handler knows that the class
  // file is at fault.
  inClassFile_ = false;
}

void TEsomLrnSource::Rewind() {
  try {
    inClassFile_ = false;
  data_ = openData_();
  if (!data_) ThrowInterchange("cannot open the file");
  read_ = 0;
  ReadDataHeader();
  if (openClasses_) {
    // Set before opening, so that a class file that cannot be opened is named in the error too.
    inClassFile_ = true;
    classes_ = openClasses_();
    if (!classes_) ThrowInterchange("cannot open the file");
    ReadClassHeader();
  }
  } catch (TInterchangeError& e) {
    if (inClassFile_) e.file = classFile_;
    // The exception is caught by reference, so the bare rethrow carries the file name with it.
    throw;
  }
}

bool TEsomLrnSource::Next(TRow& row) {
  try {
    return NextRow(row);
  } catch (TInterchangeError& e) {
    if (inClassFile_) e.file = classFile_;
    throw;
  }
}

bool TEsomLrnSource::NextRow(TRow& row) {
  inClassFile_ = false;
  long long number = 0;
  std::vector<std::string_view> tokens;
  for (;;) {
    if (!NextLine(*data_, line_, number)) {
      // A short file is noticed only here, after its rows have been handed out; a surplus row is
      // refused as soon as it is read.
      if (read_ != rows_)
        ThrowInterchange("the header gives " + std::to_string(rows_) + " rows, the file holds " +
                             std::to_string(read_),
                         number);
      return false;
    }
    if (!IsHeader(line_)) break;
    if (read_ > 0) ThrowInterchange("a \"%\" line among the rows", number);
  }
  if (++read_ > rows_) ThrowInterchange("more rows than the header's " + std::to_string(rows_), number);
  // The tokens point into line_, which must stay unchanged until the key and values are taken; the
  // class row therefore goes into a string of its own.
  SplitBlanks(line_, tokens);
  if (tokens.size() != width_)
    ThrowInterchange(std::to_string(tokens.size()) + " columns where the header gives " + std::to_string(width_),
                     number);
  // The parsed number is what the class file's key is compared with; row.key gets the text itself.
  const auto key = ParseIntegerText(tokens[keyColumn_], LLONG_MIN, LLONG_MAX);
  if (!key) ThrowInterchange("the key must be a whole number", number, static_cast<int>(keyColumn_) + 1);
  row.key.assign(tokens[keyColumn_]);
  row.values.resize(inputs_.size());
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const std::string_view t = tokens[inputs_[i]];
    switch (ParseNumberText(t, row.values[i])) {
      case TNumberParse::Number:
        break;
      case TNumberParse::Missing:
        ThrowInterchange("a missing value (\"" + std::string(t) + "\"); a data set has no missing values",
                         number, static_cast<int>(inputs_[i]) + 1);
      default:
        ThrowInterchange("\"" + std::string(t) + "\" is not a finite number", number,
                         static_cast<int>(inputs_[i]) + 1);
    }
  }
  // Callers pass the same row again and again, so the label of the previous row has to be cleared
  // first.
  row.labels = TLabelList();
  if (!classes_) return true;

  inClassFile_ = true;
  std::string classLine;
  long long classNumber = 0;
  if (!pendingClass_.empty()) {
    classLine = std::move(pendingClass_);
    // A moved-from string has no guaranteed content, and only an empty one says that the kept row
    // has been used.
    pendingClass_.clear();
    classNumber = pendingLine_;
  } else {
    for (;;) {
      if (!NextLine(*classes_, classLine, classNumber))
        ThrowInterchange("the class file ends before the row of key " + std::to_string(*key), classNumber);
      if (!IsHeader(classLine)) break;
    }
  }
  SplitBlanks(classLine, tokens);
  if (tokens.size() < 2) ThrowInterchange("a class row needs a key and a class", classNumber);
  const auto classKey = ParseIntegerText(tokens[0], LLONG_MIN, LLONG_MAX);
  if (!classKey || *classKey != *key)
    ThrowInterchange("key " + std::string(tokens[0]) + " where the data file's row has key " + std::to_string(*key) +
                         " (the class rows must follow the data rows)",
                     classNumber, 1);
  const auto cls = ParseIntegerText(tokens[1], 0, LLONG_MAX);
  if (!cls) ThrowInterchange("the class must be a whole number of at least 0", classNumber, 2);
  // A name wins over the number, even for class 0. Without names, class 7 gives the label "7" and
  // class 0 leaves the list empty.
  const auto named = names_.find(*cls);
  if (named != names_.end())
    row.labels = TLabelList(named->second.c_str(), 1.0);
  else if (*cls != 0)
    row.labels = TLabelList(std::to_string(*cls).c_str(), 1.0);
  inClassFile_ = false;
  return true;
}

void WriteEsomLrn(TRowSource& source, std::ostream& lrn, std::ostream* classes) {
  const bool labelled = classes != nullptr && source.Labelled();
  // First pass: the row count, and the classes in order of first appearance.
  std::vector<std::string> order;
  std::unordered_map<std::string, long long> numbers;
  bool allNumbers = true;
  long long rows = 0;
  TRow row;
  source.Rewind();
  while (source.Next(row)) {
    ++rows;
    if (!labelled || row.labels.count == 0 || !row.labels.labels[0].text) continue;
    const std::string& text = *row.labels.labels[0].text;
    if (numbers.count(text) != 0) continue;
    if (order.size() >= static_cast<std::size_t>(kMaxEsomClasses))
      ThrowInterchange("more than " + std::to_string(kMaxEsomClasses) + " distinct labels for a class file");
    // A label with a leading zero does not count as a number: "07" would read back as "7", and
    // both could then claim class 7.
    const bool digits = text.find_first_not_of("0123456789") == std::string::npos && text[0] != '0';
    const auto n = digits ? ParseIntegerText(text, 1, INT_MAX) : std::nullopt;
    allNumbers = allNumbers && n.has_value();
    // The 0 is a placeholder: a label that is not a number clears allNumbers, and the loop below
    // then numbers every label anew.
    numbers[text] = n ? *n : 0;
    order.push_back(text);
  }
  // One label that is not a number is enough: "3", "a", "5" become classes 1, 2 and 3, and the
  // name lines let "3" read back as "3".
  if (!allNumbers)
    for (std::size_t i = 0; i < order.size(); ++i) numbers[order[i]] = static_cast<long long>(i) + 1;

  const int inputs = source.Inputs();
  // The column count includes the key, so 2 inputs give "% 3" and the types 9 1 1.
  std::string line = "% " + std::to_string(rows) + "\n% " + std::to_string(inputs + 1) + "\n% 9";
  for (int i = 0; i < inputs; ++i) line += "\t1";
  line += "\n% Key";
  for (int i = 0; i < inputs; ++i) line += "\tinput" + std::to_string(i + 1);
  line += '\n';
  lrn << line;
  if (labelled) {
    *classes << "% " << rows << '\n';
    if (!allNumbers)
      for (std::size_t i = 0; i < order.size(); ++i) *classes << "% " << i + 1 << '\t' << order[i] << '\n';
  }
  // This pass relies on the source repeating the rows of the first one: the row count is already
  // written, and class numbers are looked up by label.
  source.Rewind();
  long long key = 0;
  while (source.Next(row)) {
    ++key;
    line = std::to_string(key);
    for (const double v : row.values) {
      line += '\t';
      AppendNumber(line, v);
    }
    line += '\n';
    lrn << line;
    if (labelled) {
      const bool has = row.labels.count > 0 && row.labels.labels[0].text;
      *classes << key << '\t' << (has ? numbers[*row.labels.labels[0].text] : 0) << '\n';
    }
  }
}

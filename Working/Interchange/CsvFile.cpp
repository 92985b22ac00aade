#include "CsvFile.h"

#include <algorithm>
#include <climits>
#include <ostream>
#include <utility>

#include "LabelText.h"
#include "NumberText.h"
#include "TextLine.h"

namespace {

// Skips a UTF-8 byte order mark at the start of the input. The first Get()
// fills the buffer, which then holds the head of the file.
void SkipBom(TBufferedReader& in) {
  if (in.Get() == EOF) return;
  // The byte goes back first, so that the comparison sees the buffer from the very start of the
  // file. A file shorter than three bytes just fails to match.
  in.Unget();
  if (in.Buffered().substr(0, 3) == "\xEF\xBB\xBF") in.Skip(3);
}

// After a CR: true when an LF follows (and is consumed). Looking at the
// reader's buffer instead would miss an LF that starts the next refill.
bool TakeLf(TBufferedReader& in) {
  const int c = in.Get();
  if (c == '\n') return true;
  if (c != EOF) in.Unget();
  return false;
}

bool IsNumber(const std::string& text) {
  double v = 0;
  return ParseNumberText(text, v) == TNumberParse::Number;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A number written with a decimal comma, as R's write.csv2 and many
// spreadsheets write "13,2": one comma, no point, a number once the comma is
// a point.
bool HasDecimalComma(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
      text.find('.') != std::string_view::npos)
    return false;
  std::string point(text);
  point[comma] = '.';
  double v = 0;
  return ParseNumberText(point, v) == TNumberParse::Number;
}

// scikit-learn's count line ("569,30,malignant,benign"): two whole numbers,
// the rows and the columns, then texts (the class names) or empty fields.
bool LooksLikeCountLine(const std::vector<std::string>& record) {
  if (record.size() < 3 || !ParseIntegerText(record[0], 0, LLONG_MAX) || !ParseIntegerText(record[1], 0, LLONG_MAX))
    return false;
  return std::none_of(record.begin() + 2, record.end(), IsNumber);
}

// What to do about the count line on `line`: skip it, and keep the column
// after the counted ones out of the inputs where the rows have just one
// more, as scikit-learn's rows end in their target. `subject` is "it" where
// the message's place is that line already.
std::string CountLineHint(const std::vector<std::string>& record, const std::string& subject, long long line,
                          std::size_t width) {
  std::string hint = subject + " looks like a count line (" + record[0] + " rows, " + record[1] +
                     " columns): --skip-lines " + std::to_string(line) + " skips it";
  const auto columns = ParseIntegerText(record[1], 0, LLONG_MAX);
  if (columns && static_cast<unsigned long long>(*columns) + 1 == width)
    hint += ", and --label " + std::to_string(width) + " keeps the column after the counted ones (the target) " +
            "out of the inputs";
  return hint;
}

std::string Plural(std::size_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// The sizes are compared first because std::equal reads as many bytes from b as a holds. The casts
// matter too: std::tolower is undefined for a negative char.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Takes a 0-based index and prints it 1-based: index 1 under the header a,b gives column 2 ("b").
// A header narrower than the rows has no name for the last columns, hence the bounds check.
std::string ColumnText(std::size_t index, const std::vector<std::string>& names) {
  std::string text = "column " + std::to_string(index + 1);
  if (index < names.size() && !names[index].empty()) text += " (\"" + names[index] + "\")";
  return text;
}

// A column named by `given`: a 1-based number, or a header name.
int FindColumn(const std::string& option, const std::string& given,
               const std::vector<std::string>& names, std::size_t width) {
  // The result is 0-based, so "3" gives 2. Text with anything but digits in it goes on to the name
  // search, whatever the parser makes of it.
  if (const auto n = ParseIntegerText(given, 1, static_cast<long long>(width));
      n && given.find_first_not_of("0123456789") == std::string::npos)
    return static_cast<int>(*n - 1);
  // Digits out of range stop here, so a header name made of digits can be reached only by its
  // position. Empty text would also pass this test; the callers rule it out beforehand.
  if (given.find_first_not_of("0123456789") == std::string::npos)
    ThrowInterchange(option + ": there is no column " + given + "; the file has " +
                     std::to_string(width));
  // A header may be wider than the rows, and a name beyond the width has no data under it. Names
  // must match exactly, case included, and the first of several equal names wins.
  for (std::size_t i = 0; i < std::min(names.size(), width); ++i)
    if (names[i] == given) return static_cast<int>(i);
  if (names.empty())
    ThrowInterchange(option + ": no header row, so give column numbers, not \"" + given + "\"");
  ThrowInterchange(option + ": no column named \"" + given + "\"");
}

// Returns 0-based columns in the order given: "d,1-2" under the header a,b,c,d gives 3, 0, 1. A
// column listed twice is kept twice. The list is cut at every comma, so a header name that
// contains one has to be given by number.
std::vector<int> ParseColumnList(const std::string& list, const std::vector<std::string>& names,
                                 std::size_t width) {
  std::vector<int> columns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // A range needs digits on both sides of the dash and no other characters, so a header name
    // such as "x-1" is still looked up as a name.
    const std::size_t dash = item.find('-');
    const bool range = dash != std::string::npos && dash > 0 && dash + 1 < item.size() &&
                       item.find_first_not_of("0123456789-") == std::string::npos;
    if (range) {
      const int lo = FindColumn("--columns", item.substr(0, dash), names, width);
      const int hi = FindColumn("--columns", item.substr(dash + 1), names, width);
      if (lo > hi) ThrowInterchange("--columns: the range " + item + " runs backwards");
      for (int c = lo; c <= hi; ++c) columns.push_back(c);
    } else {
      if (item.empty()) ThrowInterchange("--columns: an empty item in \"" + list + "\"");
      columns.push_back(FindColumn("--columns", item, names, width));
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return columns;
}

}  // namespace

// ---- TCsvRecords ------------------------------------------------------------

TCsvRecords::TCsvRecords(TBufferedReader& in, char delimiter) : in_(in), delimiter_(delimiter) {
  // The mark must be gone before the first record: left in, it would become part of the first
  // field, and a quote right after it would no longer open a quoted field.
  SkipBom(in_);
}

TCsvRecords::TCsvRecords(TBufferedReader& in, char delimiter, bool whitespace, long long skipLines)
    : in_(in), delimiter_(delimiter), whitespace_(whitespace) {
  SkipBom(in_);
  // Lines as the file has them: a quote on a skipped line opens nothing.
  for (long long n = 0; n < skipLines; ++n) {
    int c = in_.Get();
    while (c != '\n' && c != EOF) c = in_.Get();
    if (c == EOF) break;
  }
}

// Line by line: a quoted field cannot hide a line end here, so a comment or
// a blank line is known from its first bytes.
bool TCsvRecords::NextSplitAtBlanks(std::vector<std::string_view>& fields) {
  long long number = 0;
  std::size_t i = 0;
  for (;;) {
    if (!ReadTextLine(in_, lineText_, number)) return false;
    i = 0;
    while (i < lineText_.size() && IsBlank(lineText_[i])) ++i;
    if (i < lineText_.size() && lineText_[i] != '#') break;
  }
  line_ = number;
  text_.clear();
  ends_.clear();
  const std::string& l = lineText_;
  while (i < l.size()) {
    if (ends_.size() >= kMaxCsvFields)
      ThrowInterchange("more than " + std::to_string(kMaxCsvFields) + " fields in a record", line_);
    const int column = static_cast<int>(ends_.size() + 1);
    const std::size_t start = text_.size();
    if (l[i] == '"') {
      for (++i;; ++i) {
        if (i == l.size()) ThrowInterchange("a quoted field is not closed by the end of the line", line_, column);
        if (l[i] == '"') {
          if (i + 1 < l.size() && l[i + 1] == '"') {
            ++i;
          } else {
            ++i;
            break;
          }
        }
        text_ += l[i];
      }
      if (i < l.size() && !IsBlank(l[i]))
        ThrowInterchange("text after the closing quote of a field", line_, column);
    } else {
      while (i < l.size() && !IsBlank(l[i])) text_ += l[i++];
    }
    if (text_.size() - start > kMaxCsvField)
      ThrowInterchange("a field longer than " + std::to_string(kMaxCsvField) + " bytes", line_, column);
    ends_.push_back(text_.size());
    while (i < l.size() && IsBlank(l[i])) ++i;
  }
  std::size_t from = 0;
  for (const std::size_t to : ends_) {
    fields.emplace_back(text_.data() + from, to - from);
    from = to;
  }
  return true;
}

bool TCsvRecords::Next(std::vector<std::string_view>& fields) {
  fields.clear();
  if (whitespace_) return NextSplitAtBlanks(fields);
  text_.clear();
  ends_.clear();
  int c = in_.Get();
  while (c == '\n' || (c == '\r' && TakeLf(in_))) c = in_.Get();
  if (c == EOF) return false;
  line_ = in_.Line();
  const auto tooLong = [this](long long line) {
    ThrowInterchange("a field longer than " + std::to_string(kMaxCsvField) + " bytes", line,
                     static_cast<int>(ends_.size() + 1));
  };
  for (;;) {
    const std::size_t start = text_.size();
    if (c == '"') {
      const long long opened = in_.Line();
      for (;;) {
        c = in_.Get();
        if (c == EOF)
          ThrowInterchange("a quoted field is not closed by the end of the file", opened,
                           static_cast<int>(ends_.size() + 1));
        if (c == '"') {
          c = in_.Get();
          if (c != '"') break;
        }
        if (text_.size() - start >= kMaxCsvField) tooLong(opened);
        text_ += static_cast<char>(c);
      }
      if (c == '\r' && TakeLf(in_)) c = '\n';
      if (c != delimiter_ && c != '\n' && c != EOF)
        ThrowInterchange("text after the closing quote of a field", in_.Line(),
                         static_cast<int>(ends_.size() + 1));
    } else {
      while (c != delimiter_ && c != '\n' && c != EOF) {
        if (c == '\r' && TakeLf(in_)) {
          c = '\n';
          break;
        }
        if (text_.size() - start >= kMaxCsvField) tooLong(in_.Line());
        text_ += static_cast<char>(c);
        // The rest of a plain field is copied from the reader's buffer in one
        // run, not byte by byte: this is the inner loop of a big file.
        const std::string_view rest = in_.Buffered();
        std::size_t k = 0;
        while (k < rest.size() && rest[k] != delimiter_ && rest[k] != '\n' && rest[k] != '\r') ++k;
        if (k > kMaxCsvField - (text_.size() - start)) tooLong(in_.Line());
        text_.append(rest.data(), k);
        in_.Skip(k);
        c = in_.Get();
      }
    }
    ends_.push_back(text_.size());
    if (c != delimiter_) break;  // a line end or the end of the file
    if (ends_.size() >= kMaxCsvFields)
      ThrowInterchange("more than " + std::to_string(kMaxCsvFields) + " fields in a record", line_);
    c = in_.Get();
  }
  // The views are made once the text has stopped growing.
  std::size_t from = 0;
  for (const std::size_t to : ends_) {
    fields.emplace_back(text_.data() + from, to - from);
    from = to;
  }
  return true;
}

// At the end of the input the views are empty, so `fields` is emptied as well; the table reader's
// constructor relies on this for a file of one record.
bool TCsvRecords::Next(std::vector<std::string>& fields) {
  std::vector<std::string_view> views;
  const bool more = Next(views);
  fields.assign(views.begin(), views.end());
  return more;
}

// The record grammar of Next as a state machine over bytes, so that the
// count is exactly the records Next would hand out for a well-formed file.
// Lines without a quote are passed whole: only a quote opening a field can
// hide a line end.
long long TCsvRecords::CountRest() {
  if (whitespace_) {
    long long records = 0, number = 0;
    while (ReadTextLine(in_, lineText_, number)) {
      const std::size_t first = lineText_.find_first_not_of(" \t");
      if (first != std::string::npos && lineText_[first] != '#') ++records;
    }
    return records;
  }
  enum { kBetween, kBetweenCr, kFieldStart, kPlain, kQuoted, kQuoteSeen } state = kBetween;
  long long records = 0;
  const char d = delimiter_;
  // One byte under the grammar; the callers' fast path skips the rest.
  const auto step = [&](char c) {
    switch (state) {
      case kBetween:
        if (c == '\n') return;
        if (c == '\r') {
          state = kBetweenCr;
          return;
        }
        ++records;
        state = c == '"' ? kQuoted : c == d ? kFieldStart : kPlain;
        return;
      case kBetweenCr:
        if (c == '\n') {
          state = kBetween;
          return;
        }
        ++records;  // the CR was the first byte of a plain field
        state = kPlain;
        [[fallthrough]];
      case kPlain:
        if (c == '\n')
          state = kBetween;
        else if (c == d)
          state = kFieldStart;
        return;
      case kFieldStart:
        state = c == '"' ? kQuoted : c == '\n' ? kBetween : c == d ? kFieldStart : kPlain;
        return;
      case kQuoted:
        if (c == '"') state = kQuoteSeen;
        return;
      case kQuoteSeen:
        state = c == '"'    ? kQuoted
                : c == '\n' ? kBetween
                : c == d    ? kFieldStart
                : c == '\r' ? kQuoteSeen
                            : kPlain;
        return;
    }
  };
  for (;;) {
    const std::string_view rest = in_.Buffered();
    const std::size_t n = rest.size();
    if (n == 0) {
      const int c = in_.Get();  // refills
      if (c == EOF) break;
      step(static_cast<char>(c));
      continue;
    }
    // The next line end and quote at or after i, n for none; each is looked
    // for again only once i has passed it, so a buffer is searched once.
    std::size_t i = 0, newline = 0, quote = 0;
    bool newlineKnown = false, quoteKnown = false;
    const auto next = [&](char wanted, std::size_t& at, bool& known) {
      if (!known || at < i) {
        at = std::min(rest.find(wanted, i), n);
        known = true;
      }
      return at;
    };
    while (i < n) {
      if (state == kQuoted) {
        i = next('"', quote, quoteKnown);
        if (i == n) break;
        step(rest[i++]);
      } else if (state == kPlain || state == kFieldStart) {
        const std::size_t end = next('\n', newline, newlineKnown);
        const std::size_t q = next('"', quote, quoteKnown);
        if (q < end) {
          // The bytes before the quote decide whether it opens a field.
          while (i <= q) step(rest[i++]);
        } else if (end < n) {
          state = kBetween;
          i = end + 1;
        } else {
          state = rest[n - 1] == d ? kFieldStart : kPlain;
          i = n;
        }
      } else {
        step(rest[i++]);
      }
    }
    in_.SkipUncounted(n);
  }
  if (state == kBetweenCr) ++records;
  return records;
}

// ---- TCsvSource -------------------------------------------------------------

namespace {

// The split the head of the file asks for when it is left to the file: at
// blanks when its first two lines that are not blank or comments hold no
// delimiter or tab and split into the same number of fields, two or more;
// a quoted field counts once, as the whitespace reader reads it.
bool HeadSplitsAtBlanks(TBufferedReader& in, char delimiter, long long skipLines) {
  TCsvRecords skip(in, delimiter, false, skipLines);  // the byte order mark and skipped lines
  std::string line;
  std::vector<std::string_view> fields;
  std::size_t width = 0;
  long long number = 0;
  for (int seen = 0; seen < 2;) {
    try {
      if (!ReadTextLine(in, line, number)) return seen > 0;
    } catch (const TInterchangeError&) {
      return false;  // a line longer than a blank-separated one may be; a CSV record may be longer
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (line.find_first_of(std::string("\t") + delimiter) != std::string::npos) return false;
    TBufferedReader one(line);
    try {
      TCsvRecords(one, delimiter, true, 0).Next(fields);
    } catch (const TInterchangeError&) {
      return false;  // read as CSV, which says what is wrong there
    }
    if (fields.size() < 2 || (seen > 0 && fields.size() != width)) return false;
    width = fields.size();
    ++seen;
  }
  return true;
}

}  // namespace

TCsvSource::TCsvSource(TOpenInput open, const TCsvOptions& options)
    : open_(std::move(open)), options_(options) {
  const char d = options_.delimiter;
  if (d == '"' || d == '\n' || d == '\r' || d == '\0')
    ThrowInterchange("--delimiter: a quote or a line end cannot separate fields");
  if (options_.decimal != '.' && options_.decimal != ',')
    ThrowInterchange("--decimal: give . or ,");
  if (options_.skipLines < 0) ThrowInterchange("--skip-lines: give a whole number of lines");
  const bool comma = options_.decimal == ',';
  if (comma && options_.split == TSplit::Delimiter && d == ',')
    ThrowInterchange("--decimal ,: a comma cannot be both the decimal mark and the delimiter; give "
                     "--delimiter ';' (or tab, or whitespace) with it");
  delimiter_ = comma && d == ',' ? ';' : d;
  std::unique_ptr<TBufferedReader> in = open_();
  if (!in) ThrowInterchange("cannot open the file");
  whitespace_ = options_.split == TSplit::Whitespace ||
                (options_.split == TSplit::Detect && HeadSplitsAtBlanks(*in, delimiter_, options_.skipLines));
  in = open_();
  if (!in) ThrowInterchange("cannot open the file");
  TCsvRecords records(*in, delimiter_, whitespace_, options_.skipLines);
  std::vector<std::string> first, second;
  if (!records.Next(first)) ThrowInterchange("the file holds no rows");
  const long long firstLine = records.Line();
  const bool hasSecond = records.Next(second);
  const long long secondLine = records.Line();
  const auto isNumber = [this](const std::string& text) {
    double v = 0;
    return ParseCell(text, v) == TNumberParse::Number;
  };
  const auto isNumberOrMissing = [this](const std::string& text) {
    double v = 0;
    const TNumberParse p = ParseCell(text, v);
    return p == TNumberParse::Number || p == TNumberParse::Missing;
  };

  if (options_.header == THeader::Detect) {
    header_ = false;
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
      if (hasSecond ? (!isNumber(first[i]) && isNumber(second[i])) : isNumber(first[i])) {
        header_ = hasSecond;
        if (hasSecond) break;
      }
    }
    if (!hasSecond) header_ = std::none_of(first.begin(), first.end(), isNumber);
  } else {
    header_ = options_.header == THeader::Yes;
  }
  if (header_) names_ = first;
  const std::vector<std::string>& names = names_;
  if (header_ && !hasSecond) ThrowInterchange("the file holds a header and no rows");
  const std::vector<std::string>& data = header_ ? second : first;
  const long long dataLine = header_ ? secondLine : firstLine;
  // The first data row sets the width. A header that differs is taken only
  // when asked for, or when the columns are chosen by hand: by default its
  // names would be put on the wrong columns, or a count line taken for them.
  width_ = data.size();
  widthLine_ = dataLine;
  const bool chosen = options_.header == THeader::Yes || !options_.columns.empty() || !options_.label.empty();
  if (!chosen && options_.header == THeader::Detect) {
    const bool countLine = LooksLikeCountLine(first);
    if (header_ && first.size() != width_)
      ThrowInterchange("the header has " + std::to_string(first.size()) + " fields where the first row, on line " +
                           std::to_string(secondLine) + ", has " + std::to_string(width_) +
                           (countLine ? "; " + CountLineHint(first, "it", firstLine, width_)
                                      : "; --header takes it as it is, --columns chooses the inputs"),
                       firstLine);
    const bool padded = countLine && std::all_of(first.begin() + 2, first.end(), [](const std::string& f) {
                          return f.find_first_not_of(" \t") == std::string::npos;
                        });
    if (countLine && (header_ || padded))
      ThrowInterchange(CountLineHint(first, header_ ? "the header" : "the first row", firstLine, width_) +
                           (header_ ? " (--header takes it as the header anyway)" : ""),
                       firstLine);
  }
  if (!header_ && hasSecond && second.size() != width_)
    ThrowInterchange(std::to_string(second.size()) + " fields where the first row, on line " +
                         std::to_string(widthLine_) + ", has " + std::to_string(width_) +
                         (LooksLikeCountLine(first) && first.size() < second.size()
                              ? "; " + CountLineHint(first, "line " + std::to_string(firstLine), firstLine, second.size())
                              : std::string()),
                     secondLine);

  const auto named = [&](const char* name) {
    for (std::size_t i = 0; i < std::min(names.size(), width_); ++i)
      if (EqualNoCase(names[i], name)) return static_cast<int>(i);
    return -1;
  };
  const bool labelGiven = !options_.label.empty() && options_.label != "none";
  if (options_.label == "none") {
    label_ = -1;
  } else if (labelGiven) {
    label_ = FindColumn("--label", options_.label, names, width_);
  }
  if (!options_.key.empty()) key_ = FindColumn("--key", options_.key, names, width_);
  if (!options_.weight.empty())
    weight_ = FindColumn("--weight", options_.weight, names, width_);
  else
    weight_ = named("weight");
  // A decimal comma makes a number look like text: by default its column
  // would be dropped or taken for the label without a word.
  if (!comma && delimiter_ != ',' && options_.columns.empty())
    for (std::size_t i = 0; i < width_; ++i)
      if (static_cast<int>(i) != label_ && static_cast<int>(i) != weight_ && static_cast<int>(i) != key_ &&
          HasDecimalComma(data[i]))
        ThrowInterchange("\"" + data[i] + "\" is a number with a decimal comma; --decimal , reads such numbers",
                         dataLine, static_cast<int>(i) + 1);
  if (options_.label.empty() && (label_ = named("label")) < 0) {
    int textColumns = 0;
    for (std::size_t i = 0; i < width_; ++i)
      if (static_cast<int>(i) != key_ && !isNumberOrMissing(data[i])) {
        ++textColumns;
        label_ = static_cast<int>(i);
      }
    if (textColumns != 1) label_ = -1;
  }
  if (weight_ >= 0 && label_ < 0)
    ThrowInterchange("--weight: a weight column needs a label column");
  if (weight_ >= 0 && weight_ == label_)
    ThrowInterchange("--weight: the weight column is the label column");
  if (key_ >= 0 && (key_ == label_ || key_ == weight_))
    ThrowInterchange(std::string("--key: the key column is the ") + (key_ == label_ ? "label" : "weight") +
                     " column");

  if (!options_.columns.empty()) {
    inputs_ = ParseColumnList(options_.columns, names, width_);
  } else {
    std::vector<std::size_t> dropped;
    for (std::size_t i = 0; i < width_; ++i) {
      if (static_cast<int>(i) == label_ || static_cast<int>(i) == weight_ || static_cast<int>(i) == key_) continue;
      if (isNumberOrMissing(data[i]))
        inputs_.push_back(static_cast<int>(i));
      else
        dropped.push_back(i);
    }
    // A label given, "none" too, says the columns were looked at.
    if (!dropped.empty() && options_.label.empty()) {
      std::string note = "note: " + Plural(dropped.size(), "column ", "columns ");
      for (std::size_t k = 0; k < dropped.size(); ++k) {
        if (k > 0) note += k + 1 == dropped.size() ? " and " : ", ";
        note += ColumnText(dropped[k], names).substr(7);
      }
      note += Plural(dropped.size(), " is not a number", " are not numbers") + " on line " +
              std::to_string(dataLine) + " and " + Plural(dropped.size(), "is", "are") +
              " left out of the inputs; --columns chooses the inputs";
      notes_.push_back(std::move(note));
    }
  }
  for (const int c : inputs_) {
    if (c == label_ || c == weight_)
      ThrowInterchange("--columns: " + ColumnText(static_cast<std::size_t>(c), names) +
                       " is the label or weight column");
    if (c == key_)
      ThrowInterchange("--columns: " + ColumnText(static_cast<std::size_t>(c), names) + " is the key column");
  }
  if (inputs_.empty()) ThrowInterchange("no input columns; choose them with --columns");
  Rewind();
}

std::unique_ptr<TCsvRecords> TCsvSource::OpenRecords(std::unique_ptr<TBufferedReader>& in) const {
  in = open_();
  if (!in) ThrowInterchange("cannot open the file");
  return std::make_unique<TCsvRecords>(*in, delimiter_, whitespace_, options_.skipLines);
}

std::string TCsvSource::KeyName() const {
  const std::size_t k = static_cast<std::size_t>(key_);
  return key_ >= 0 && k < names_.size() && !names_[k].empty() ? names_[k] : "key";
}

TNumberParse TCsvSource::ParseCell(std::string_view text, double& value) {
  if (options_.decimal != ',') return ParseNumberText(text, value);
  if (text.find('.') != std::string_view::npos) return TNumberParse::NotANumber;
  cell_.assign(text.data(), text.size());
  const std::size_t at = cell_.find(',');
  if (at != std::string::npos) cell_[at] = '.';
  return ParseNumberText(cell_, value);
}

void TCsvSource::NotANumber(std::string_view text, long long line, int column) const {
  std::string message = "\"" + std::string(text) + "\" is not a number";
  if (options_.decimal == ',' && text.find('.') != std::string_view::npos)
    message += "; with --decimal , the decimal mark is a comma";
  else if (options_.decimal != ',' && delimiter_ != ',' && HasDecimalComma(text))
    message += "; --decimal , reads a decimal comma";
  ThrowInterchange(std::move(message), line, column);
}

void TCsvSource::Rewind() {
  records_.reset();
  records_ = OpenRecords(in_);
  if (header_) records_->Next(fields_);
}

long long TCsvSource::Count() {
  std::unique_ptr<TBufferedReader> in;
  const std::unique_ptr<TCsvRecords> records = OpenRecords(in);
  std::vector<std::string_view> header;
  if (header_) records->Next(header);
  const long long rows = records->CountRest();
  Rewind();
  return rows;
}

bool TCsvSource::Next(TRow& row) {
  if (!records_->Next(fields_)) return false;
  const long long line = records_->Line();
  if (fields_.size() != width_)
    ThrowInterchange(std::to_string(fields_.size()) + " fields where the first row, on line " +
                         std::to_string(widthLine_) + ", has " + std::to_string(width_),
                     line);
  row.values.resize(inputs_.size());
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const int c = inputs_[i];
    switch (ParseCell(fields_[static_cast<std::size_t>(c)], row.values[i])) {
      case TNumberParse::Number:
        break;
      case TNumberParse::Missing:
        ThrowInterchange(
            "a missing value (\"" + std::string(fields_[static_cast<std::size_t>(c)]) +
                "\"); a data set has no missing values, so fill it in or leave the row out",
            line, c + 1);
      case TNumberParse::NotFinite:
        ThrowInterchange(
            "\"" + std::string(fields_[static_cast<std::size_t>(c)]) + "\" is not a finite number",
            line, c + 1);
      case TNumberParse::NotANumber:
        NotANumber(fields_[static_cast<std::size_t>(c)], line, c + 1);
    }
  }
  if (key_ >= 0) row.key.assign(fields_[static_cast<std::size_t>(key_)]);
  row.labels = TLabelList();
  if (label_ >= 0) {
    const std::string_view text = fields_[static_cast<std::size_t>(label_)];
    if (!text.empty()) {
      double weight = 1.0;
      if (weight_ >= 0) {
        const std::string_view w = fields_[static_cast<std::size_t>(weight_)];
        const TNumberParse p = ParseCell(w, weight);
        if (p == TNumberParse::Missing && w.find_first_not_of(" \t") == std::string::npos)
          weight = 1.0;
        else if (p != TNumberParse::Number)
          ThrowInterchange("\"" + std::string(w) + "\" is not a label weight", line, weight_ + 1);
      }
      const auto word = EncodeLabel(text);
      if (!word) ThrowInterchange("a label longer than a data set can hold", line, label_ + 1);
      row.labels = TLabelList(word->c_str(), weight);
    }
  }
  return true;
}

// ---- Writing ----------------------------------------------------------------

void AppendCsvField(std::string& line, std::string_view text, char delimiter) {
  const bool quote = text.find_first_of(std::string("\"\r\n") + delimiter) != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void WriteCsv(TRowSource& source, std::ostream& out, char delimiter) {
  std::string line;
  for (int i = 0; i < source.Inputs(); ++i) {
    if (i > 0) line += delimiter;
    line += "input" + std::to_string(i + 1);
  }
  const bool labelled = source.Labelled();
  if (labelled) {
    line += delimiter;
    line += "label";
    line += delimiter;
    line += "weight";
  }
  line += '\n';
  out << line;
  source.Rewind();
  TRow row;
  std::string values;
  while (source.Next(row)) {
    values.clear();
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (i > 0) values += delimiter;
      AppendNumber(values, row.values[i]);
    }
    if (!labelled || row.labels.count == 0) {
      line = values;
      if (labelled) {
        line += delimiter;
        line += delimiter;
      }
      line += '\n';
      out << line;
      continue;
    }
    for (const TLabel& label : row.labels) {
      line = values;
      line += delimiter;
      AppendCsvField(line, label.text ? DecodeLabel(*label.text) : std::string(), delimiter);
      line += delimiter;
      AppendNumber(line, label.weight);
      line += '\n';
      out << line;
    }
  }
}

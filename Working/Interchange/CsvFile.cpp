/*
 * Turns CSV bytes into rows of numbers with an optional weighted label, and writes such rows back
 * as CSV. Bytes are first split into records of fields; the table reader then interprets the
 * fields by a column choice made once, from the options and at most the first two records. That
 * choice uses a reader of its own, and the rows come from another one opened afterwards. Counting
 * opens one more and then restarts the row reader. Field views point into a text buffer that the
 * next record overwrites, so a row is converted before another record is read.
 */
#include "CsvFile.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "LabelText.h"
#include "NumberText.h"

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

bool IsNumberOrMissing(const std::string& text) {
  double v = 0;
  const TNumberParse p = ParseNumberText(text, v);
  return p == TNumberParse::Number || p == TNumberParse::Missing;
}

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

// Quotes are doubled inside a quoted field, so the text a, "b" is written as "a, ""b""". Empty
// text stays unquoted and gives an empty cell.
void AppendField(std::string& line, const std::string& text, char delimiter) {
  const bool quote = text.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos ||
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

}  // namespace

// ---- TCsvRecords ------------------------------------------------------------

TCsvRecords::TCsvRecords(TBufferedReader& in, char delimiter) : in_(in), delimiter_(delimiter) {
  // The mark must be gone before the first record: left in, it would become part of the first
  // field, and a quote right after it would no longer open a quoted field.
  SkipBom(in_);
}

bool TCsvRecords::Next(std::vector<std::string_view>& fields) {
  fields.clear();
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
  // Each pass takes one field, with c holding its first byte. After a last delimiter c is already
  // the line end or EOF, so the field comes out empty: "a," gives two fields.
  for (;;) {
    const std::size_t start = text_.size();
    if (c == '"') {
      // Kept for the error messages: an unclosed quote is noticed only at the end of the file,
      // perhaps many lines below the place to look at.
      const long long opened = in_.Line();
      for (;;) {
        c = in_.Get();
        if (c == EOF)
          ThrowInterchange("a quoted field is not closed by the end of the file", opened,
                           static_cast<int>(ends_.size() + 1));
        // The byte after a quote decides. A second quote falls through and is stored once;
        // anything else means the field has closed, and c is then the byte that follows it.
        if (c == '"') {
          c = in_.Get();
          if (c != '"') break;
        }
        if (text_.size() - start >= kMaxCsvField) tooLong(opened);
        text_ += static_cast<char>(c);
      }
      // A CR is accepted here only as part of CRLF; a lone one counts as text after the closing
      // quote.
      if (c == '\r' && TakeLf(in_)) c = '\n';
      if (c != delimiter_ && c != '\n' && c != EOF)
        ThrowInterchange("text after the closing quote of a field", in_.Line(),
                         static_cast<int>(ends_.size() + 1));
    } else {
      while (c != delimiter_ && c != '\n' && c != EOF) {
        // A CR without an LF is an ordinary byte of a plain field. That is why the run below stops
        // at each CR and leaves the decision to this test.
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
        // The subtraction cannot wrap, since the checks keep the field's length at or below the
        // limit.
        if (k > kMaxCsvField - (text_.size() - start)) tooLong(in_.Line());
        text_.append(rest.data(), k);
        in_.Skip(k);
        c = in_.Get();
      }
    }
    // Only end positions are noted, because text_ may move while it grows. The record ab,,c leaves
    // text_ as "abc" and ends_ as 2, 2, 3, which gives the views "ab", "" and "c".
    ends_.push_back(text_.size());
    if (c != delimiter_) break;  // a line end or the end of the file
    // Reached only when a delimiter promises another field, so a record of exactly the maximum
    // number of fields passes.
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
  // A quote opens a field only in kBetween and kFieldStart; in kPlain it is an ordinary byte, as
  // in 5"inch. A record is counted at its first byte, so one without a final line end needs
  // nothing more at the end.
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
      // The last quote was either the closing one or the first of a doubled pair. Another quote
      // returns to the field, and a CR waits here for its LF.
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
        // Line ends inside quotes belong to the field, so only the next quote matters.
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
          // No quote comes before this line end, so the record surely ends here, and a CR before
          // the LF needs no separate look.
          state = kBetween;
          i = end + 1;
        } else {
          // Neither a quote nor a line end is left in the buffer. Only its last byte matters now:
          // after a delimiter, a quote at the start of the next buffer would open a field.
          state = rest[n - 1] == d ? kFieldStart : kPlain;
          i = n;
        }
      } else {
        step(rest[i++]);
      }
    }
    // `rest` is a view of the reader's buffer, so the bytes are given up only after the scan is
    // done with them.
    in_.SkipUncounted(n);
  }
  // A lone CR as the last byte of the input is a record of one plain field, which Next returns
  // too.
  if (state == kBetweenCr) ++records;
  return records;
}

// ---- TCsvSource -------------------------------------------------------------

TCsvSource::TCsvSource(TOpenInput open, const TCsvOptions& options)
    : open_(std::move(open)), options_(options) {
  const char d = options_.delimiter;
  if (d == '"' || d == '\n' || d == '\r' || d == '\0')
    ThrowInterchange("--delimiter: a quote or a line end cannot separate fields");
  std::unique_ptr<TBufferedReader> in = open_();
  if (!in) ThrowInterchange("cannot open the file");
  TCsvRecords records(*in, d);
  std::vector<std::string> first, second;
  if (!records.Next(first)) ThrowInterchange("the file holds no rows");
  const bool hasSecond = records.Next(second);
  const long long secondLine = records.Line();

  if (options_.header == THeader::Detect) {
    header_ = false;
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
      // One column is enough: x,y,name over 1,2,red is settled by the first. Rows of text over
      // text, such as a,b over c,d, show no such column and count as data.
      if (hasSecond ? (!IsNumber(first[i]) && IsNumber(second[i])) : IsNumber(first[i])) {
        header_ = hasSecond;
        if (hasSecond) break;
      }
    }
    if (!hasSecond) header_ = std::none_of(first.begin(), first.end(), IsNumber);
  } else {
    header_ = options_.header == THeader::Yes;
  }
  if (header_) names_ = first;
  const std::vector<std::string>& names = names_;
  if (header_ && !hasSecond) ThrowInterchange("the file holds a header and no rows");
  const std::vector<std::string>& data = header_ ? second : first;
  // The first data row sets the width: a header may differ, as scikit-learn's
  // count line does (rows, columns, class names).
  width_ = data.size();
  // Without a header the second record is a data row and can be checked at once. With one, it is
  // the row that set the width.
  if (!header_ && hasSecond && second.size() != width_)
    ThrowInterchange(
        std::to_string(second.size()) + " fields where the first row has " + std::to_string(width_),
        secondLine);

  const auto named = [&](const char* name) {
    for (std::size_t i = 0; i < std::min(names.size(), width_); ++i)
      if (EqualNoCase(names[i], name)) return static_cast<int>(i);
    return -1;
  };
  // Tested before any lookup, so a header column that is itself called "none" can be chosen only
  // by number.
  if (options_.label == "none") {
    label_ = -1;
  } else if (!options_.label.empty()) {
    label_ = FindColumn("--label", options_.label, names, width_);
  } else if ((label_ = named("label")) < 0) {
    // label_ holds the latest text column until the count is known. For 1,2,red that is column 2
    // and it stays; for 1,x,y,2 there are two candidates and the choice is dropped.
    int textColumns = 0;
    for (std::size_t i = 0; i < width_; ++i)
      if (!IsNumberOrMissing(data[i])) {
        ++textColumns;
        label_ = static_cast<int>(i);
      }
    if (textColumns != 1) label_ = -1;
  }
  if (!options_.weight.empty())
    weight_ = FindColumn("--weight", options_.weight, names, width_);
  else
    weight_ = named("weight");
  if (weight_ >= 0 && label_ < 0)
    ThrowInterchange("--weight: a weight column needs a label column");
  if (weight_ >= 0 && weight_ == label_)
    ThrowInterchange("--weight: the weight column is the label column");

  if (!options_.columns.empty()) {
    inputs_ = ParseColumnList(options_.columns, names, width_);
  } else {
    // Columns whose first cell is missing are kept as inputs, so that Next refuses the cell with
    // its line and column instead of the column vanishing unnoticed.
    for (std::size_t i = 0; i < width_; ++i)
      if (static_cast<int>(i) != label_ && static_cast<int>(i) != weight_ &&
          IsNumberOrMissing(data[i]))
        inputs_.push_back(static_cast<int>(i));
  }
  for (const int c : inputs_)
    if (c == label_ || c == weight_)
      ThrowInterchange("--columns: " + ColumnText(static_cast<std::size_t>(c), names) +
                       " is the label or weight column");
  if (inputs_.empty()) ThrowInterchange("no input columns; choose them with --columns");
  Rewind();
}

void TCsvSource::Rewind() {
  // The record splitter holds a reference to the reader, so it goes before the reader is replaced.
  // The views in fields_ die with it and are not to be used until a record has been read again.
  records_.reset();
  in_ = open_();
  if (!in_) ThrowInterchange("cannot open the file");
  records_ = std::make_unique<TCsvRecords>(*in_, options_.delimiter);
  if (header_) records_->Next(fields_);
}

long long TCsvSource::Count() {
  const std::unique_ptr<TBufferedReader> in = open_();
  if (!in) ThrowInterchange("cannot open the file");
  TCsvRecords records(*in, options_.delimiter);
  std::vector<std::string_view> header;
  if (header_) records.Next(header);
  const long long rows = records.CountRest();
  // Counting ends with a restart, so a caller in the middle of the rows loses its place and gets
  // the first row next.
  Rewind();
  return rows;
}

bool TCsvSource::Next(TRow& row) {
  if (!records_->Next(fields_)) return false;
  const long long line = records_->Line();
  // This check also guards the indexing below: every chosen column lies under width_.
  if (fields_.size() != width_)
    ThrowInterchange(std::to_string(fields_.size()) + " fields where the first row has " +
                         std::to_string(width_),
                     line);
  row.values.resize(inputs_.size());
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const int c = inputs_[i];
    switch (ParseNumberText(fields_[static_cast<std::size_t>(c)], row.values[i])) {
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
        ThrowInterchange(
            "\"" + std::string(fields_[static_cast<std::size_t>(c)]) + "\" is not a number", line,
            c + 1);
    }
  }
  // The caller may pass the same row again, so labels of the previous one must not remain.
  row.labels = TLabelList();
  if (label_ >= 0) {
    const std::string_view text = fields_[static_cast<std::size_t>(label_)];
    // For an empty label the weight cell is not looked at, whatever it holds.
    if (!text.empty()) {
      double weight = 1.0;
      if (weight_ >= 0) {
        const std::string_view w = fields_[static_cast<std::size_t>(weight_)];
        const TNumberParse p = ParseNumberText(w, weight);
        // Only a blank cell means weight 1. "NA" parses as missing too, but it is not blank and is
        // refused.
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
  // Starts from the first row wherever the source stood before.
  source.Rewind();
  TRow row;
  std::string values;
  while (source.Next(row)) {
    // The numbers are formatted once per row and reused for each of its labels: two labels on the
    // values 0;0.5 give two lines that both begin with 0;0.5.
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
      // The label is decoded before quoting is decided, so dark%20red is written as dark red, and
      // a decoded delimiter or line break still gets its quotes.
      AppendField(line, label.text ? DecodeLabel(*label.text) : std::string(), delimiter);
      line += delimiter;
      AppendNumber(line, label.weight);
      line += '\n';
      out << line;
    }
  }
}

#ifndef TESSEL_FILEHANDLER_DATASETGRAMMAR_H
#define TESSEL_FILEHANDLER_DATASETGRAMMAR_H

// The parsers of a data set file's header, rows and label lists, which the
// whole-table reader (DataSetReader.cpp) and the stream of rows
// (DataSetRows.cpp) share. Private to the folder's sources: not installed;
// everything here has internal linkage.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BlockTokenizer.h"
#include "Filer.h"
#include "Label.h"
#include "StrCaseCmp.h"
#include "TextForm.h"

// A data set file, in the block syntax of BlockTokenizer.cpp:
//
//   file    = "[DataSet]" header "[Data]" row* "[~Data]" "[~DataSet]" <end>
//   header  = valued tags, one per bracket: [Inputs = n] [ExpectedOutputs = n|Labels]
//             [GeneratedOutputs = n|Labels] [Error = n], each at most once and in
//             this order, any left out; [Rows = n] anywhere among them, the last
//             one counting
//   row     = Inputs numbers, ExpectedOutputs numbers, GeneratedOutputs numbers,
//             Error numbers, then the first table's label list (ExpectedOutputs =
//             Labels), then the second table's (GeneratedOutputs = Labels)
//   list    = "[" label* "]"          label = word | word "=" number
//
// Line breaks carry no meaning; the writer puts one row on a line. A label
// list stands after every number of its row, while the writer puts a list in
// the place of the columns it replaces; the two orders differ only when a list
// comes before number columns of the other table, so such layouts are refused
// by both the readers and the writer instead of being read back scrambled.
//
// The rows are the hot path (millions of rows in a label file): numbers are
// scanned straight out of the reader's buffer and converted with from_chars,
// and written with to_chars (DataSetWriter.cpp), both exact like strtod and
// "%.15g".

namespace {

// The columns and label lists of a row.
struct TRowLayout {
  int inputs = 0;
  int expected = 0;   // numbers of the first table's outputs (0 with labels)
  int generated = 0;  // numbers of the second table's inputs (0 with labels)
  int errors = 0;
  bool labels1 = false;
  bool labels2 = false;
  bool table1 = false;
  bool table2 = false;
  int rows = 0;

  long long MinimumRowBytes() const {
    return static_cast<long long>(inputs) + expected + generated + errors + 2LL * labels1 +
           2LL * labels2;
  }
};

// A row needs at least MinimumRowBytes(), one byte per number and two per
// label list ("[]"), so `rows` rows cannot fit into fewer bytes than that.
// Checked right after the header, so that a file too short for its rows is
// refused before a single row is read. An input of unknown size (a pipe)
// always passes; what bounds memory there, and everywhere, is that the
// tables grow with the rows read (MakeRoom, DataSetReader.cpp).
bool RowsFit(long long rows, long long perRow, long long available) {
  return perRow == 0 || rows <= std::max(available, 0LL) / perRow;
}

// ---- Reading ---------------------------------------------------------------

int ReadHeaderTags(TBlockTokenizer& tokens, TBufferedReader& in, long& inputs,
                   long& expectedOutputs, long& generatedOutputs, long& errors, long& rows,
                   Tag& tag) {
  using tessel::strcasecmp;
  inputs = expectedOutputs = generatedOutputs = errors = 0;
  rows = -1;
  tag = tokens.ReadTag(nullptr, in, false);
  int stage = 0;
  while (tag.kind == TAG_VALUE) {
    if (tag.more) return BAD_HEADER;
    // The value is converted before the keyword is looked at.
    const long n =
        strcasecmp(tag.value.c_str(), "LABELS") == 0 ? -1 : tokens.ParseInteger(in, tag.value);
    const char* keyword = tag.name.c_str();
    if (strcasecmp(keyword, "INPUTS") == 0 && stage < 1) {
      if (n < 0) tokens.ThrowAt(in, "No labels in inputs");
      inputs = n;
      stage = 1;
    } else if (strcasecmp(keyword, "EXPECTEDOUTPUTS") == 0 && stage < 2) {
      expectedOutputs = n;
      stage = 2;
    } else if (strcasecmp(keyword, "GENERATEDOUTPUTS") == 0 && stage < 3) {
      generatedOutputs = n;
      stage = 3;
    } else if (strcasecmp(keyword, "ERROR") == 0 && stage < 4) {
      if (n < 0) tokens.ThrowAt(in, "No labels in inputs");
      errors = n;
      stage = 4;
    } else if (strcasecmp(keyword, "ROWS") == 0) {
      if (n < 0) tokens.ThrowAt(in, "No labels in inputs");
      rows = n;
    } else {
      return BAD_HEADER;  // unknown, out of order or repeated
    }
    tag = tokens.ReadTag(nullptr, in, false);
  }
  return SUCCESS;
}

// Everything up to and including the «[Data]» tag, and the layout of the rows
// that follow. A header that cannot be read into tables throws here, before a
// single table is made.
TRowLayout ReadDataStart(TBlockTokenizer& tokens, TBufferedReader& in, std::string& dataSetBlock,
                         std::string& dataBlock) {
  dataSetBlock = tokens.ExpectBlockStart(tokens.ReadTag(nullptr, in, false), in, "DATASET");
  long inputs, expected, generated, errors, rows;
  Tag tag;
  // A header that the header reader rejects leaves the offending tag, which
  // then is not the expected «[Data]».
  ReadHeaderTags(tokens, in, inputs, expected, generated, errors, rows, tag);
  dataBlock = tokens.ExpectBlockStart(tag, in, "DATA");

  if (rows < 0) tokens.ThrowAt(in, "[Rows = <integer>] expected");
  const struct {
    long value;
    const char* message;
  } counts[] = {{rows, "Rows out of range"},
                {inputs, "Inputs out of range"},
                {expected, "ExpectedOutputs out of range"},
                {generated, "GeneratedOutputs out of range"},
                {errors, "Error out of range"}};
  for (const auto& count : counts)
    if (count.value > INT_MAX) tokens.ThrowAt(in, count.message);

  TRowLayout layout;
  layout.rows = static_cast<int>(rows);
  layout.inputs = static_cast<int>(inputs);
  layout.labels1 = expected == -1;
  layout.expected = expected > 0 ? static_cast<int>(expected) : 0;  // other negatives: none
  layout.labels2 = generated == -1;
  layout.generated = generated > 0 ? static_cast<int>(generated) : 0;
  layout.errors = static_cast<int>(errors);
  layout.table1 = layout.inputs != 0 || layout.expected != 0 || layout.labels1;
  layout.table2 = layout.generated != 0 || layout.errors != 0 || layout.labels2;
  if (ListBeforeNumbers(layout.labels1, layout.labels2, layout.generated, layout.errors))
    tokens.ThrowAt(in, "Label lists must follow all number columns");
  return layout;
}

// The usual item of a label list, a word without a weight followed by
// separators and then "]" or the next word, taken where it lies in the
// reader's buffer: what is consumed, and the label, are what the tag reader
// gives, without the copies of its token and tag. False, consuming nothing,
// for anything else (a weight, a comment, a special byte, the buffer's end).
template <class Add>
bool ReadPlainItem(TBufferedReader& in, Add& add, bool& more) {
  const std::string_view rest = in.Buffered();
  std::size_t word = 0;
  while (word < rest.size() && ClassOf(rest[word]) == kWord) ++word;
  if (word == 0 || word > TBlockTokenizer::kBufferSize) return false;
  std::size_t next = word;
  while (next < rest.size() && IsSeparator(rest[next])) ++next;
  if (next == rest.size()) return false;
  const char after = rest[next];
  if (after != ']' && ClassOf(after) != kWord) return false;
  add(rest.substr(0, word), 1.0);  // before the skips below move the buffer's view
  in.Skip(word);
  for (std::size_t i = word; i < next; ++i) in.Get();  // separators may hold line ends
  more = after != ']';
  if (!more) in.Get();
  return true;
}

// The list is read raw up to its "[": a comment may stand before it, but
// nothing else. A "[" right before a "~" opens a list too, so that a first
// label such as "~x" reads back as written. Then each label goes to
// `add(name, weight)` in file order; false for the empty list "[]".
template <class Add>
void ReadListItems(TBlockTokenizer& tokens, TBufferedReader& in, Add add) {
  int c;
  for (;;) {
    c = in.Get();
    if (c == EOF) tokens.ThrowAt(in, "Unexpected end of file");
    if (c == '/') {
      const int d = in.Get();
      if (d == '*') {
        tokens.SkipComment(in);
        continue;
      }
      if (d != EOF) in.Unget();
      break;
    }
    if (!IsSeparator(c)) break;
  }
  if (c != '[') tokens.ThrowAt(in, "Label list expected");
  c = SkipSeparators(in);
  if (c == EOF) tokens.ThrowAt(in, "Unexpected end of file");
  if (c == ']') return;
  in.Unget();
  for (;;) {
    bool more = false;
    if (ReadPlainItem(in, add, more)) {
      if (!more) break;
      continue;
    }
    // Inside mode: the end of the input throws, as the bracket is open.
    Tag tag = tokens.ReadTag(nullptr, in, true);
    const double weight = tag.kind == TAG_VALUE ? tokens.ParseNumber(in, tag.value) : 1.0;
    add(tag.name, weight);
    if (!tag.more) break;
  }
}

// The list AddLabel would build (each text once, in order of first
// appearance, weights summed in file order), but with an index once it grows
// long: AddLabel scans the list and grows it by one for every new text, which
// makes a list of many distinct labels take time quadratic in its length.
// The usual list of a label or two is scanned, which is faster than building
// an index for every row. `text(i)` is the i-th label's text so far.
class TListIndex {
 public:
  static constexpr std::size_t kScanned = 16;

  // Before each list.
  void Reset() {
    if (!position_.empty()) position_.clear();
  }

  template <class Text>
  std::size_t Find(std::string_view name, std::size_t count, Text text) {
    if (count <= kScanned) {
      for (std::size_t i = 0; i < count; ++i)
        if (text(i) == name) return i;
      return count;
    }
    for (std::size_t i = position_.size(); i < count; ++i)
      position_.emplace(std::string(text(i)), i);
    const auto found = position_.find(std::string(name));
    return found == position_.end() ? count : found->second;
  }

 private:
  std::unordered_map<std::string, std::size_t> position_;  // of every label, past kScanned
};

// One number of a row. A word is converted on the spot; anything else goes
// through the tag reader, which skips a version mark, ends the block on its
// end tag, and leaves ReadNumberToken to refuse what is not a number.
double ReadRowNumber(TBlockTokenizer& tokens, const char* blockdef, TBufferedReader& in) {
  // A short plain decimal that lies whole in the reader's buffer is
  // converted where it lies, without the copy of a token: what is consumed,
  // and the value, are what the token's way below gives.
  // The number is converted as it is found, and the rest of its word (if
  // any) is passed over after it, in one pass over its bytes.
  std::string_view rest = in.Buffered();
  if (rest.empty() || ClassOf(rest[0]) != kWord) {
    const int c = SkipSeparators(in);
    if (c != EOF) in.Unget();
    rest = c != EOF && ClassOf(c) == kWord ? in.Buffered() : std::string_view();
  }
  double value = 0.0;
  std::size_t k = rest.empty() ? 0 : TBlockTokenizer::ParsePlainPrefix(rest, value);
  if (k != 0) {
    while (k < rest.size() && ClassOf(rest[k]) == kWord) ++k;
    if (k < rest.size() && k <= TBlockTokenizer::kBufferSize) {
      in.Skip(k);
      // A separator that ends the word is consumed, a special byte is not.
      if (IsSeparator(rest[k])) in.Get();
      return value;
    }
  }
  const std::string_view s = tokens.ScanToken(in);
  if (!s.empty() && !IsSpecial(s[0])) return tokens.ParseNumber(in, s);
  const Tag tag = tokens.ReadTagFrom(s, blockdef, in, false);
  return tokens.ReadNumberToken(tag, in);
}

// The numbers a row holds, both tables' together, in file order.
std::size_t RowWidth(const TRowLayout& layout) {
  return static_cast<std::size_t>(layout.inputs) + layout.expected + layout.generated +
         layout.errors;
}

// A row's numbers, appended to `numbers` as they are read, so that a
// header's column counts cost only what the file backs.
void ReadRowNumbers(TBlockTokenizer& tokens, TBufferedReader& in, const TRowLayout& layout,
                    const char* blockdef, std::vector<double>& numbers) {
  const std::size_t width = RowWidth(layout);
  for (std::size_t i = 0; i < width; ++i) numbers.push_back(ReadRowNumber(tokens, blockdef, in));
}

}  // namespace

#endif

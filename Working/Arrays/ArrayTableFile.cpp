/*
 * Reads a table file into arrays under the caller's own option names. Options are applied first,
 * and a fault there is the caller's (TArrayError); then the file is opened, its column names are
 * gathered and its rows are taken in chunks, where a fault is the file's (TArrayFileError).
 * Messages and notes from the shared reader speak of command-line options, so they pass through
 * one rewriting step before the caller sees them.
 */
#include "ArrayTableFile.h"

#include <cctype>
#include <climits>
#include <utility>

#include "DataSetStream.h"
#include "EsomLrn.h"
#include "Exception.h"
#include "InputFile.h"
#include "InputFormat.h"
#include "TextLine.h"

namespace {

// `message` with every option of the tools that `arguments` names spoken of
// by its keyword ("--skip-lines: give ..." -> "skip_lines: give ...").
std::string Keyworded(std::string message, const std::vector<TTableArgument>& arguments) {
  // All arguments are gone through, given or not, since one message may name several options: a
  // fault over the decimal mark also advises on the delimiter. An option must hold at least one
  // character, because the search moves on by its length.
  for (const TTableArgument& argument : arguments) {
    for (std::size_t at = message.find(argument.option); at != std::string::npos;
         at = message.find(argument.option, at)) {
      const std::size_t end = at + argument.option.size();
      // Keeps a short option from matching the start of a longer one: "--label" inside "--labels"
      // is followed by a letter and is left alone. The cast is needed because isalnum is undefined
      // for negative char values.
      const bool whole = end == message.size() || !(std::isalnum(static_cast<unsigned char>(message[end])) ||
                                                    message[end] == '-');
      if (!whole) {
        at = end;
        continue;
      }
      message.replace(at, argument.option.size(), argument.keyword);
      // Goes on behind the inserted keyword, so replaced text is not searched again.
      at += argument.keyword.size();
    }
  }
  return message;
}

// The names of an ESOM .lrn's input columns: its fourth "%" line, when it
// gives one name per column (tab-separated where it holds a tab, as ESOM
// writes it, else blank-separated); none otherwise. The head was read once
// already by the source, so faults are its to report.
std::vector<std::string> EsomInputNames(const std::string& path) {
  // Opens the file afresh, as the source has its own reading position. Failure here just means no
  // names.
  std::unique_ptr<TBufferedReader> in = TBufferedReader::Open(path.c_str());
  if (!in) return {};
  std::string line;
  long long number = 0;
  std::vector<std::string_view> tokens;
  std::vector<std::string> types;
  int headers = 0;
  while (ReadTextLine(*in, line, number)) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // The first line that is neither blank, a comment nor a "%" line ends the head, so the data
    // rows are not scanned for names.
    if (line[first] != '%') return {};
    ++headers;
    std::string_view rest = std::string_view(line).substr(first + 1);
    if (headers == 3) {
      SplitBlanks(rest, tokens);
      // Copied into strings because the tokens are views into `line`, which the next read
      // overwrites.
      types.assign(tokens.begin(), tokens.end());
    } else if (headers == 4) {
      std::vector<std::string> fields;
      // A tab means names may hold blanks: "Key", tab, "length cm" gives two names, where
      // splitting at blanks would give three.
      if (rest.find('\t') != std::string_view::npos) {
        std::size_t from = 0;
        std::string text(rest);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        for (;;) {
          const std::size_t tab = text.find('\t', from);
          std::string field = text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
          const std::size_t a = field.find_first_not_of(' ');
          const std::size_t b = field.find_last_not_of(' ');
          // An empty field is kept as an empty name, so the later ones stay level with their
          // types.
          fields.push_back(a == std::string::npos ? std::string() : field.substr(a, b - a + 1));
          if (tab == std::string::npos) break;
          from = tab + 1;
        }
        // A tab right after the "%" yields an empty first field that belongs to no column.
        if (!fields.empty() && fields.front().empty()) fields.erase(fields.begin());
      } else {
        SplitBlanks(rest, tokens);
        for (std::string_view t : tokens) fields.emplace_back(t);
      }
      if (fields.size() != types.size()) return {};
      std::vector<std::string> inputs;
      // Only columns of type 1 are inputs: types 9 1 0 1 with names Key, length cm, skip, width
      // give "length cm" and "width".
      for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == "1") inputs.push_back(fields[i]);
      return inputs;
    }
  }
  return {};
}

// Only the message is rewritten; a file name that happens to contain an option's text stays as it
// is.
TArrayFileError FileFault(const std::string& fileName, const TInterchangeError& e,
                          const std::vector<TTableArgument>& arguments) {
  const std::string file = e.file.empty() ? fileName : e.file;
  return TArrayFileError{file + PlaceOf(e) + ": " + Keyworded(e.message, arguments), file, e.line, e.column};
}

}  // namespace

TArrayTableFile ReadArrayTableFile(const std::string& fileName, const std::vector<TTableArgument>& arguments,
                                   THeader header) {
  TTableOptions options;
  options.dropOutputs = true;  // the inputs and labels of a data set's first table
  options.csv.header = header;
  for (const TTableArgument& argument : arguments) {
    if (!argument.value) continue;
    try {
      // False means the name is unknown as a table option, while a bad value throws. The
      // TArrayError thrown here is not a TInterchangeError, so the handler below does not take it.
      if (!ApplyTableOption(argument.option, *argument.value, options))
        throw TArrayError{argument.keyword + ": not a table option"};
    } catch (const TInterchangeError& e) {
      throw TArrayError{Keyworded(e.message, arguments)};
    }
  }
  try {
    TInputFile input(fileName);
    // Asked before the next line moves `input` away; from then on the input is reached through
    // `table`.
    const bool esom = input.Format() == TFormat::EsomLrn;
    TOpenedTable table = OpenTable(std::move(input), options);
    TRowSource& source = *table.rows;
    if (const auto* set = dynamic_cast<const TDataSetSource*>(&source); set != nullptr && !set->Table1())
      throw TArrayFileError{fileName + ": no table: its header gives no inputs, outputs or labels", fileName};
    TArrayTableFile result;
    result.inputs = source.Inputs();
    result.labelled = source.Labelled();
    result.keyed = source.Keyed();
    // InputColumns holds positions in the header, counted from 0. For "id;a;b;kind" with id as key
    // and kind as label they are 1 and 2, giving a and b. A position past the header's end gives
    // an empty name, so there is still one name per input.
    if (const auto* csv = dynamic_cast<const TCsvSource*>(&source); csv != nullptr && csv->HasHeader()) {
      for (int c : csv->InputColumns())
        result.names.push_back(static_cast<std::size_t>(c) < csv->HeaderNames().size()
                                   ? csv->HeaderNames()[static_cast<std::size_t>(c)]
                                   : std::string());
    } else if (esom) {
      result.names = EsomInputNames(table.input.Path());
      // Names are kept only when there is one per input; a partial list would label the wrong
      // columns.
      if (result.names.size() != static_cast<std::size_t>(result.inputs)) result.names.clear();
    }
    TRowChunk chunk;
    for (;;) {
      const int got = source.TakeRows(chunk, 4096, result.labelled);
      if (got == 0) break;
      // Written as a subtraction because `result.rows + got` could itself overflow. With
      // 2147483000 rows held only 647 more fit, so a chunk of 4096 is refused.
      if (got > INT_MAX - result.rows) throw TArrayFileError{fileName + ": more rows than a table holds", fileName};
      result.rows += got;
      result.values.insert(result.values.end(), chunk.values.begin(), chunk.values.end());
      // Values are copied as one block, but labels and keys are moved row by row, and only where
      // the table has them, so each vector is either empty or one per row.
      for (int r = 0; r < got; ++r) {
        if (result.labelled) result.labels.push_back(std::move(chunk.labels[static_cast<std::size_t>(r)]));
        if (result.keyed) result.keys.push_back(std::move(chunk.keys[static_cast<std::size_t>(r)]));
      }
    }
    // Asked for after the last chunk, since dropped rows are known only once all rows have been
    // read.
    for (std::string& note : SourceNotes(source)) result.notes.push_back(Keyworded(std::move(note), arguments));
    return result;
  } catch (const TKindError& e) {
    throw TArrayFileError{fileName + ": the file " + e.message, fileName};
  } catch (const TInterchangeError& e) {
    throw FileFault(fileName, e, arguments);
  } catch (const TException& e) {
    throw TArrayFileError{fileName + ": " + e.message.value_or("table error"), fileName};
  }
}

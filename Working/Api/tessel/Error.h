#ifndef TESSEL_API_ERROR_H
#define TESSEL_API_ERROR_H

#include <stdexcept>
#include <string>

namespace tessel {

// The one exception the API throws, for a file that cannot be read or
// written and for a value the operation cannot take (a row holding NaN, a
// grid that does not fit the weights, an option out of range). what() is the
// whole message: for a file it starts with the file's name and, for a fault
// inside it, the line (and column where known); for a value it names the
// argument, a row as "rows[3]". The fields give the same places apart.
//
// std::bad_alloc is not translated: work that does not fit in memory ends
// with it, as the standard library's own does.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string file = {}, long long line = 0,
                 long long column = 0, long long row = -1);

  // The file at fault, empty for a bad value.
  const std::string& File() const noexcept { return file_; }
  // The line in File() and the column, counted from 1; 0 when not known (a
  // file that cannot be opened, a value). The column counts values or
  // fields along the line, not characters: "0.3 zero 0.6" is at fault in
  // column 2.
  long long Line() const noexcept { return line_; }
  long long Column() const noexcept { return column_; }
  // The row at fault, counted from 0 as an index into the rows (or the
  // file's rows); -1 when no one row is.
  long long Row() const noexcept { return row_; }

 private:
  std::string file_;
  long long line_;
  long long column_;
  long long row_;
};

}  // namespace tessel

#endif

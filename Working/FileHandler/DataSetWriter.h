#ifndef TESSEL_FILEHANDLER_DATASETWRITER_H
#define TESSEL_FILEHANDLER_DATASETWRITER_H

#include <functional>
#include <iosfwd>
#include <string>

#include "Filer.h"

// Writes data set files, one row on a line, that TDataSetReader reads back to
// the same tables (numbers as "%.15g"). Return codes are in Filer.h.
//
// Writers return SUCCESS, BAD_TABLES for tables that cannot form a data set
// file (none, unequal row counts, or a label list before the other table's
// numbers), or FILE_OPEN_ERROR when the file could not be created or fully
// written (a missing folder, a full disk). Either table may be null. Save
// writes header, rows and trailer into a new file beside the target that
// replaces it only once all of it is written, so a failed save leaves the
// earlier file as it was and no partial one (see TReplacingFile, which also
// says how a target that is not a regular file, /dev/stdout or a pipe, is
// written). WriteHeader alone replaces its target the same way; WriteRows
// and WriteTrailer append in place. A labelled table must have no outputs
// (asserts "LngExpectedOutputs == 0"), a labelled second table no inputs
// ("LngCalculatedOutputs == 0").
//
// Tags are written through the tag writers of `tags`, which is not owned and
// must outlive the writer.
class TDataSetWriter {
 public:
  explicit TDataSetWriter(FileTools& tags) : tags_(tags) {}

  int Save(const char* fileName, const Data* PtrDatFileData1, const Data* PtrDatFileData2);
  // Expected and generated outputs of -1 are written as "Labels".
  int WriteHeader(const char* fileName, long inputs, long expectedOutputs, long generatedOutputs,
                  long errors, long rows);
  int WriteRows(const char* fileName, const Data* PtrDatFileData1, const Data* PtrDatFileData2);
  int WriteTrailer(const char* fileName);
  // The same header and trailer into a stream the caller holds, for a writer
  // that makes the whole file in one pass; the stream's state tells whether
  // they went out.
  void WriteHeader(std::ostream& out, long inputs, long expectedOutputs, long generatedOutputs,
                   long errors, long rows);
  void WriteTrailer(std::ostream& out);
  // "[", each label as "text " or "text=weight " (weight "%.9f"), then "] ".
  void WriteLabelList(std::ostream& out, const TLabelList& list);
  // Appends one row of a table without outputs exactly as WriteRows writes
  // it, line end included, for writers that stream rows they hold
  // elsewhere: `count` inputs, then the label list when `labels` is not
  // null (a labelled table's row).
  static void AppendRow(std::string& text, const double* inputs, int count,
                        const TLabelList* labels);
  // The same for a labelled row whose `labelCount` labels are held elsewhere.
  static void AppendRow(std::string& text, const double* inputs, int count, const TLabel* labels,
                        int labelCount);

  // Appends row `row` (AppendRow's text, line end included) to `text`.
  using TRowText = std::function<void(long row, std::string& text)>;
  // The file Save writes for one labelled table of `rows` rows of `inputs`
  // values and no outputs, written as safely (a new file that replaces the
  // target once complete), from rows formatted one at a time by `rowText`,
  // so that the table need not be held whole. Save's return codes.
  int SaveLabelledRows(const char* fileName, long inputs, long rows, const TRowText& rowText);

 private:
  // WriteRows' rows of tables that CountTables accepted, into `out`.
  void WriteRowsTo(std::ostream& out, const TTableCounts& c, const Data* PtrDatFileData1,
                   const Data* PtrDatFileData2);

  FileTools& tags_;
};

#endif

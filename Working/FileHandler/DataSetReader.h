#ifndef TESSEL_FILEHANDLER_DATASETREADER_H
#define TESSEL_FILEHANDLER_DATASETREADER_H

#include "BlockTokenizer.h"
#include "Filer.h"
#include "Label.h"

class TKQstructure;

// Reads data set files (their grammar heads DataSetGrammar.h) into one or two
// Data tables. Return codes are in Filer.h. A file whose rows are used once
// each is better read a block of rows at a time: TDataSetRows (DataSetRows.h).
//
// Tables stored into a slot belong to the caller, also when a reader throws
// after storing them; such a table holds the rows read before the fault, and
// may have fewer slots than the header's Rows. Slots must not be null.
//
// Memory follows the rows actually read, never the counts a header claims:
// tables get their slots as rows arrive (at most twice the rows read), so a
// header that lies about its rows or columns fails at the end of the input at
// the cost of what was read, also where the size of the input is unknown (a
// pipe). A whole read ends with as many slots as the header's Rows.
//
// The readers throw TFileError for a malformed file, also for a header they
// cannot turn into tables: no Rows ("[Rows = <integer>] expected"), a count
// beyond int ("Rows out of range", "Inputs out of range", ...), more rows than
// the rest of the file can hold ("More rows than the file holds"), or a label
// list that would stand before number columns of the other table ("Label lists
// must follow all number columns"), which the writer refuses too, because the
// two orders of such rows disagree.
class TDataSetReader {
 public:
  // The tokenizer is not owned and must outlive the reader.
  explicit TDataSetReader(TBlockTokenizer& tokens) : tokens_(tokens) {}

  // Both tables; a slot stays null where the header describes no such table.
  // FILE_OPEN_ERROR when the file cannot be opened (the slots are then
  // untouched).
  int Read(const char* fileName, Data** PtrDatFileData1, Data** PtrDatFileData2);
  // The first table of the file. A file that holds a second table gives
  // BAD_HEADER (the first one stays in the slot).
  int Load(const char* fileName, Data** PtrDatFileData1);
  // `count` rows starting `offset` bytes after the «[Data]» tag; `offset` comes
  // back pointing after the last row read, ready for the next chunk. No end
  // tags are read. Tables are made as Read makes them, with `count` slots. A
  // negative offset or count, or an offset past the end, throws. Lines in
  // errors count on from the «[Data]» tag.
  int ReadChunk(const char* fileName, int& offset, int count, Data** PtrDatFileData1,
                Data** PtrDatFileData2);
  // As above; a second table is read and discarded.
  int ReadChunk(const char* fileName, int& offset, int count, Data** PtrDatFileData1);
  // Counts as the header gives them ("Labels" is -1, rows -1 when absent); `tag`
  // receives the first tag after the header. SUCCESS or BAD_HEADER; throws
  // "No labels in inputs" for a negative Inputs, Error or Rows.
  int ReadHeader(TBufferedReader& in, long& inputs, long& expectedOutputs, long& generatedOutputs,
                 long& errors, long& rows, Tag& tag);
  // "[" labels "]"; a label is a word, or word "=" number (weight 1.0 when
  // none); comments may precede the "[". Anything else there throws "Label list
  // expected", the end of the input before the "]" "Unexpected end of file".
  TLabelList ReadLabelList(TBufferedReader& in);

  // A description of the file's first block, owned by the caller: «(data :rows
  // ...)» for a data set, «network», or an error structure (file-read-error,
  // bad-header, unknown-header). Errors in the header itself throw.
  TKQstructure* FileInfo(const char* fileName);

 private:
  TBlockTokenizer& tokens_;
};

#endif

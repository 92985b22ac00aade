/*
 * Checks whether one or two tables can share a data set file, and gives FileTools its data set
 * operations. CountTables turns the tables into header counts and asks ListBeforeNumbers whether
 * labels would upset the column order. The FileTools members keep no state of their own: each
 * builds a temporary reader or writer for a single call and passes its result straight back.
 * Readers are built on the shared tokens_, writers on the FileTools object itself.
 */
#include "Filer.h"

#include "Assertion.h"
#include "DataSetReader.h"
#include "DataSetWriter.h"
#include "KQML.h"

// Labels in place of columns that the other table's numbers follow.
bool ListBeforeNumbers(bool labels1, bool labels2, long generated, long errors) {
  // A labelled first table is refused with generated = 3, but accepted when generated is 0 or -1
  // and errors is 0. The -1 of a labelled second table does not count as numbers, so two label
  // lists can stand together.
  return (labels1 && (generated > 0 || errors > 0)) || (labels2 && errors > 0);
}

// Only the fields of the tables given are assigned, so c must arrive with its default values.
// After BAD_TABLES it may be partly filled.
int CountTables(const Data* PtrDatFileData1, const Data* PtrDatFileData2, TTableCounts& c) {
  if (PtrDatFileData1 != nullptr) {
    c.rows = PtrDatFileData1->GetNumRows();
    c.inputs = PtrDatFileData1->GetNumInputs();
    const long LngExpectedOutputs = PtrDatFileData1->GetNumOutputs();
    c.expected = LngExpectedOutputs;
    if (PtrDatFileData1->HasLabels()) {
      TS_ASSERT(LngExpectedOutputs == 0);
      // Keeps a labelled table distinct from one that merely has no outputs, which stays at 0.
      c.expected = -1;
    }
  }
  if (PtrDatFileData2 != nullptr) {
    if (PtrDatFileData1 == nullptr)
      c.rows = PtrDatFileData2->GetNumRows();
    else if (PtrDatFileData2->GetNumRows() != c.rows)
      return BAD_TABLES;
    // In the second table, the input columns hold the generated outputs and the output columns
    // hold the errors.
    const long LngCalculatedOutputs = PtrDatFileData2->GetNumInputs();
    c.generated = LngCalculatedOutputs;
    c.errors = PtrDatFileData2->GetNumOutputs();
    if (PtrDatFileData2->HasLabels()) {
      TS_ASSERT(LngCalculatedOutputs == 0);
      c.generated = -1;
    }
  }
  // With both pointers null, rows is still -1 and is refused here; a table of 0 rows passes.
  if (c.rows < 0) return BAD_TABLES;
  if (ListBeforeNumbers(c.expected == -1, c.generated == -1, c.generated, c.errors))
    return BAD_TABLES;
  return SUCCESS;
}

// ---- The data set file operations of FileTools -----------------------------
// Each one hands the work to the reader or the writer, after destroying the
// error structure it takes over.

int FileTools::LoadDataSet(const char* fileName, Data** PtrDatFileData1) {
  return TDataSetReader(tokens_).Load(fileName, PtrDatFileData1);
}

int FileTools::ReadDataSets(const char* fileName, Data** PtrDatFileData1, Data** PtrDatFileData2,
                            TKQstructure* err) {
  // Null is fine here, but a caller must not use or delete err afterwards. Failures are reported
  // through the return code alone.
  delete err;
  return TDataSetReader(tokens_).Read(fileName, PtrDatFileData1, PtrDatFileData2);
}

int FileTools::ReadDataSetChunk(const char* fileName, int& offset, int count,
                                Data** PtrDatFileData1, Data** PtrDatFileData2) {
  // offset goes on by reference, so a change the reader makes to it reaches the caller.
  return TDataSetReader(tokens_).ReadChunk(fileName, offset, count, PtrDatFileData1,
                                           PtrDatFileData2);
}

int FileTools::ReadDataSetChunk(const char* fileName, int& offset, int count,
                                Data** PtrDatFileData1) {
  return TDataSetReader(tokens_).ReadChunk(fileName, offset, count, PtrDatFileData1);
}

int FileTools::ReadDataSetHeader(TBufferedReader& in, long& inputs, long& expectedOutputs,
                                 long& generatedOutputs, long& errors, long& rows, Tag& tag) {
  return TDataSetReader(tokens_).ReadHeader(in, inputs, expectedOutputs, generatedOutputs,
                                            errors, rows, tag);
}

TLabelList FileTools::ReadLabelList(TBufferedReader& in) {
  return TDataSetReader(tokens_).ReadLabelList(in);
}

TKQstructure* FileTools::GetFileInfo(const char* fileName) {
  return TDataSetReader(tokens_).FileInfo(fileName);
}

int FileTools::SaveDataSets(const char* fileName, const Data* PtrDatFileData1,
                            const Data* PtrDatFileData2, TKQstructure* err) {
  delete err;
  return TDataSetWriter(*this).Save(fileName, PtrDatFileData1, PtrDatFileData2);
}

int FileTools::WriteDataSetHeader(const char* fileName, long inputs, long expectedOutputs,
                                  long generatedOutputs, long errors, long rows) {
  // The counts come from the caller and do not pass through CountTables here.
  return TDataSetWriter(*this).WriteHeader(fileName, inputs, expectedOutputs, generatedOutputs,
                                           errors, rows);
}

int FileTools::WriteDataRows(const char* fileName, const Data* PtrDatFileData1,
                             const Data* PtrDatFileData2, TKQstructure* err) {
  delete err;
  return TDataSetWriter(*this).WriteRows(fileName, PtrDatFileData1, PtrDatFileData2);
}

int FileTools::WriteDataSetTrailer(const char* fileName) {
  // This writer is a new object, so it holds nothing from earlier header or row calls.
  return TDataSetWriter(*this).WriteTrailer(fileName);
}

void FileTools::WriteLabelList(std::ostream& out, const TLabelList& list) {
  TDataSetWriter(*this).WriteLabelList(out, list);
}

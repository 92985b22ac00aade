/*
 * Implements the data set calls of FileTools as thin forwards. Reading goes to a TDataSetReader
 * built from tokens_, writing to a TDataSetWriter built from the FileTools object itself. Both are
 * temporaries that live for one call, so nothing kept in them lasts until the next, and results go
 * back to the caller unchanged.
 */
#include "ParseTools.h"

#include "DataSetReader.h"
#include "DataSetWriter.h"
#include "KQML.h"

// ---- The data set file operations of FileTools -----------------------------
// Each one hands the work to the reader or the writer, after destroying the
// error structure it takes over.

int FileTools::LoadDataSet(const char* fileName, Data** PtrDatFileData1) {
  return TDataSetReader(tokens_).Load(fileName, PtrDatFileData1);
}

int FileTools::ReadDataSets(const char* fileName, Data** PtrDatFileData1, Data** PtrDatFileData2,
                            TKQstructure* err) {
  // The caller's pointer dangles from here on, whether or not the read succeeds. Null is fine;
  // anything else must come from new and not be used again.
  delete err;
  return TDataSetReader(tokens_).Read(fileName, PtrDatFileData1, PtrDatFileData2);
}

// `offset` binds to the caller's own variable, so a literal such as 0 does not compile.
int FileTools::ReadDataSetChunk(const char* fileName, int& offset, int count,
                                Data** PtrDatFileData1, Data** PtrDatFileData2) {
  return TDataSetReader(tokens_).ReadChunk(fileName, offset, count, PtrDatFileData1,
                                           PtrDatFileData2);
}

int FileTools::ReadDataSetChunk(const char* fileName, int& offset, int count,
                                Data** PtrDatFileData1) {
  return TDataSetReader(tokens_).ReadChunk(fileName, offset, count, PtrDatFileData1);
}

// The caller supplies the open reader and keeps it. The five long counts share one type, so the
// compiler would not notice two of them swapped.
int FileTools::ReadDataSetHeader(TBufferedReader& in, long& inputs, long& expectedOutputs,
                                 long& generatedOutputs, long& errors, long& rows, Tag& tag) {
  return TDataSetReader(tokens_).ReadHeader(in, inputs, expectedOutputs, generatedOutputs,
                                            errors, rows, tag);
}

TLabelList FileTools::ReadLabelList(TBufferedReader& in) {
  return TDataSetReader(tokens_).ReadLabelList(in);
}

// The reader is destroyed on return, so the structure handed back must not live inside it.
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
  return TDataSetWriter(*this).WriteHeader(fileName, inputs, expectedOutputs, generatedOutputs,
                                           errors, rows);
}

int FileTools::WriteDataRows(const char* fileName, const Data* PtrDatFileData1,
                             const Data* PtrDatFileData2, TKQstructure* err) {
  // Rows written in several calls need a fresh `err` or null each time: passing the same non-null
  // pointer twice would delete it twice.
  delete err;
  return TDataSetWriter(*this).WriteRows(fileName, PtrDatFileData1, PtrDatFileData2);
}

int FileTools::WriteDataSetTrailer(const char* fileName) {
  return TDataSetWriter(*this).WriteTrailer(fileName);
}

// Gives no status, so a caller who must know of a failed write has to check the state of `out`.
void FileTools::WriteLabelList(std::ostream& out, const TLabelList& list) {
  TDataSetWriter(*this).WriteLabelList(out, list);
}

#ifndef TESSEL_FILEHANDLER_PARSETOOLS_H
#define TESSEL_FILEHANDLER_PARSETOOLS_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "BlockTokenizer.h"
#include "NetworkReader.h"

class Data;
class TLabelList;
class TKQstructure;
class TBasicNetwork;

// Every file operation of the system. Each file format has a class of its own,
// which the members here hand the work to:
//
//   the block syntax   read by TBlockTokenizer          BlockTokenizer.h
//                      written by the tag writers below
//   data set files     TDataSetReader, TDataSetWriter   DataSetReader.h, DataSetWriter.h
//   network files      TNetworkReader, TNetworkWriter   NetworkReader.h, NetworkWriter.h
//
// Those headers say what each operation accepts, refuses and throws. The
// object keeps no state between calls and may serve any number of files, one
// call at a time; an exception leaves it usable.
//
// Readers throw FileTools::Error for every fault in their input; nothing is
// printed. Keywords and block names compare without regard to case.
class FileTools {
 public:
  using Error = TFileError;

  static constexpr std::size_t kBufferSize = TBlockTokenizer::kBufferSize;

  // ---- Tokens, tags and typed settings (TBlockTokenizer) ----------------
  std::string GetToken(TBufferedReader& in);
  void SkipComment(TBufferedReader& in);
  Tag ReadTag(const char* blockdef, TBufferedReader& in, bool inside);
  std::string ExpectBlockStart(const Tag& tag, TBufferedReader& in, const char* expected);
  void ExpectEnd(const Tag& tag, TBufferedReader& in);
  std::string ReadString(const Tag& tag, TBufferedReader& in, const char* s,
                         const char* required = nullptr);
  long ReadInteger(const Tag& tag, TBufferedReader& in, const char* s);
  double ReadNumber(const Tag& tag, TBufferedReader& in, const char* s);
  double ReadNumberToken(const Tag& tag, TBufferedReader& in);
  long ParseInteger(TBufferedReader& in, std::string_view text);
  double ParseNumber(TBufferedReader& in, std::string_view text);
  [[noreturn]] static void ThrowAt(const TBufferedReader& in, std::string text);

  // ---- Tag writers ------------------------------------------------------
  // `bracket` writes a complete tag on a line of its own; without it, an item
  // inside a bracket that the caller opened. A line end is '\n' and a flush.
  // A kind that cannot be written as asked asserts ("bracket", "0"). The
  // format writers write their tags through these.
  void WriteTag(const Tag& tag, std::ostream& out, bool bracket);
  void OpenBracket(std::ostream& out, bool bracket);
  void CloseBracket(std::ostream& out, bool bracket, bool newline);
  void WriteFormatVersion(std::ostream& out);
  void WriteNewLine(std::ostream& out);
  void WriteBlockStart(std::ostream& out, const char* keyword, bool bracket);
  void WriteBlockEnd(std::ostream& out, const char* keyword);  // null: writes nothing
  void WriteString(std::ostream& out, const char* keyword, const char* value, bool bracket);
  void WriteInteger(std::ostream& out, const char* keyword, long value, bool bracket);
  void WriteNumber(std::ostream& out, const char* keyword, double value, int precision,
                   bool bracket);

  // ---- Data set files (TDataSetReader, TDataSetWriter) ------------------
  // Return codes are in Filer.h. An error structure passed to a reader or
  // writer is taken over and destroyed at once; nothing is reported through it.
  int LoadDataSet(const char* fileName, Data** PtrDatFileData1);
  int ReadDataSets(const char* fileName, Data** PtrDatFileData1, Data** PtrDatFileData2,
                   TKQstructure* err = nullptr);
  int ReadDataSetChunk(const char* fileName, int& offset, int count, Data** PtrDatFileData1,
                       Data** PtrDatFileData2);
  int ReadDataSetChunk(const char* fileName, int& offset, int count, Data** PtrDatFileData1);
  int ReadDataSetHeader(TBufferedReader& in, long& inputs, long& expectedOutputs,
                        long& generatedOutputs, long& errors, long& rows, Tag& tag);
  TLabelList ReadLabelList(TBufferedReader& in);
  TKQstructure* GetFileInfo(const char* fileName);

  int SaveDataSets(const char* fileName, const Data* PtrDatFileData1,
                   const Data* PtrDatFileData2, TKQstructure* err = nullptr);
  int WriteDataSetHeader(const char* fileName, long inputs, long expectedOutputs,
                         long generatedOutputs, long errors, long rows);
  int WriteDataRows(const char* fileName, const Data* PtrDatFileData1,
                    const Data* PtrDatFileData2, TKQstructure* err = nullptr);
  int WriteDataSetTrailer(const char* fileName);
  void WriteLabelList(std::ostream& out, const TLabelList& list);

  // ---- Network files (TNetworkReader, TNetworkWriter) -------------------
  // A network read is new and owned by the caller. An error structure passed
  // in is destroyed at once; nothing is reported through it.
  TBasicNetwork* LoadNetwork(const char* fileName, TKQstructure* err = nullptr);
  TBasicNetwork* ParseNetwork(TBufferedReader& in, TKQstructure* err = nullptr);

  static constexpr int kMaxNetworkLayers = TNetworkReader::kMaxLayers;
  static constexpr int kMaxGridDimensions = TNetworkReader::kMaxGridDimensions;
  static constexpr unsigned long long kMaxNetworkBytes = TNetworkReader::kMaxBytes;
  static unsigned long long NetworkByteLimit();
  static void LimitNetworkBytes(unsigned long long bytes);

  void WriteNetwork(std::ostream& out, TBasicNetwork* network, TKQstructure* err = nullptr);
  void SaveNetwork(const char* fileName, TBasicNetwork* network, TKQstructure* err = nullptr);

 private:
  TBlockTokenizer tokens_;
};

#endif

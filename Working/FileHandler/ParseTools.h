#ifndef TESSEL_FILEHANDLER_PARSETOOLS_H
#define TESSEL_FILEHANDLER_PARSETOOLS_H

#include <array>
#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BlockTokenizer.h"

class Data;
class TLabelList;
class TKQstructure;
class TBasicNetwork;

// Reads and writes the bracketed block syntax of the network and data set
// files; every file operation of the system is a member. The object keeps no
// state between calls and may serve any number of files, one call at a time;
// an exception leaves it usable.
//
// Readers throw FileTools::Error for every fault in their input; nothing is
// printed. Keywords and block names compare without regard to case.
class FileTools {
 public:
  // Thrown by value for every error in a file. `message` is one of the
  // system's fixed texts, untouched; `line` (1-based) tells where the reader
  // stood and is never part of the message.
  struct Error {
    std::string message;
    const void* stream = nullptr;  // the stream being read or written; informational
    int code = 0;
    int line = 0;

    Error(const char* text, const void* on) : message(text), stream(on) {}
    Error(std::string text, const void* on) : message(std::move(text)), stream(on) {}
  };

  // The longest token the reader accepts; a longer one throws "Token too long".
  static constexpr std::size_t kBufferSize = 1024;

  // ---- Tokens and tags --------------------------------------------------
  // The next token; the empty text at the end of the input.
  std::string GetToken(TBufferedReader& in);
  // Skips the rest of a comment whose "/*" was read, nested comments included.
  void SkipComment(TBufferedReader& in);
  // The next tag. `blockdef` names the enclosing block (null outside every
  // block); `inside` reads the next item of a bracket that is still open.
  // Version marks outside inside mode are consumed and never returned.
  Tag ReadTag(const char* blockdef, TBufferedReader& in, bool inside);

  // Returns the tag's name, which the caller passes as `blockdef` for the
  // block's content. `expected` may be null: any plain tag is then accepted.
  std::string ExpectBlockStart(const Tag& tag, TBufferedReader& in, const char* expected);
  void ExpectEnd(const Tag& tag, TBufferedReader& in);

  // ---- Typed settings ---------------------------------------------------
  // The tag's value. With `required` the value must equal it (without regard
  // to case) and the result is empty.
  std::string ReadString(const Tag& tag, TBufferedReader& in, const char* s,
                         const char* required = nullptr);
  long ReadInteger(const Tag& tag, TBufferedReader& in, const char* s);
  double ReadNumber(const Tag& tag, TBufferedReader& in, const char* s);
  double ReadNumberToken(const Tag& tag, TBufferedReader& in);
  // A leading integer as "%ld" scans it; what follows it is ignored.
  long ParseInteger(TBufferedReader& in, std::string_view text);
  // A leading number (sign, digits with an optional point, optional exponent),
  // correctly rounded like strtod; what follows it is ignored.
  double ParseNumber(TBufferedReader& in, std::string_view text);

  // ---- Tag writers ------------------------------------------------------
  // `bracket` writes a complete tag on a line of its own; without it, an item
  // inside a bracket that the caller opened. A line end is '\n' and a flush.
  // A kind that cannot be written as asked asserts ("bracket", "0").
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

  // ---- Data set files (Filer.cpp) ---------------------------------------
  // Return codes and the table types are in Filer.h.
  //
  // Tables stored into a slot belong to the caller, also when a reader throws
  // after storing them. Slots must not be null. An error structure passed to a
  // reader or writer is taken over and destroyed at once; nothing is reported
  // through it.
  //
  // The readers throw FileTools::Error for a malformed file, also for a header
  // they cannot turn into tables: no Rows ("[Rows = <integer>] expected"), a
  // count beyond int ("Rows out of range", "Inputs out of range", ...), more
  // rows than the rest of the file can hold ("More rows than the file holds"),
  // or a label list that would stand before number columns of the other
  // table ("Label lists must follow all number columns"), which the writer
  // refuses too, because the two orders of such rows disagree.

  // The first table of the file. A file that holds a second table gives
  // BAD_HEADER (the first one stays in the slot); FILE_OPEN_ERROR when the file
  // cannot be opened (the slot is then untouched).
  int LoadDataSet(const char* fileName, Data** PtrDatFileData1);
  // Both tables; a slot stays null where the header describes no such table.
  int ReadDataSets(const char* fileName, Data** PtrDatFileData1, Data** PtrDatFileData2,
                   TKQstructure* err = nullptr);
  // `count` rows starting `offset` bytes after the «[Data]» tag; `offset` comes
  // back pointing after the last row read, ready for the next chunk. No end
  // tags are read. Tables are made as ReadDataSets makes them, with `count`
  // slots. A negative offset or count, or an offset past the end, throws.
  // Lines in errors count on from the «[Data]» tag.
  int ReadDataSetChunk(const char* fileName, int& offset, int count, Data** PtrDatFileData1,
                       Data** PtrDatFileData2);
  // As above; a second table is read and discarded.
  int ReadDataSetChunk(const char* fileName, int& offset, int count, Data** PtrDatFileData1);
  // Counts as the header gives them ("Labels" is -1, rows -1 when absent); `tag`
  // receives the first tag after the header. SUCCESS or BAD_HEADER; throws
  // "No labels in inputs" for a negative Inputs, Error or Rows.
  int ReadDataSetHeader(TBufferedReader& in, long& inputs, long& expectedOutputs,
                        long& generatedOutputs, long& errors, long& rows, Tag& tag);
  // "[" labels "]"; a label is a word, or word "=" number (weight 1.0 when
  // none); comments may precede the "[". Anything else there throws "Label list
  // expected", the end of the input before the "]" "Unexpected end of file".
  TLabelList ReadLabelList(TBufferedReader& in);

  // Writers return SUCCESS, BAD_TABLES for tables that cannot form a data set
  // file (none, unequal row counts, or a label list before the other table's
  // numbers), or FILE_OPEN_ERROR when the file could not be created or fully
  // written (a missing folder, a full disk). Either table may be null. SaveDataSets writes the file in three
  // passes: header (creating or truncating it), rows, trailer (appending).
  // A labelled table must have no outputs (asserts "LngExpectedOutputs == 0"),
  // a labelled second table no inputs ("LngCalculatedOutputs == 0").
  int SaveDataSets(const char* fileName, const Data* PtrDatFileData1,
                   const Data* PtrDatFileData2, TKQstructure* err = nullptr);
  // Expected and generated outputs of -1 are written as "Labels".
  int WriteDataSetHeader(const char* fileName, long inputs, long expectedOutputs,
                         long generatedOutputs, long errors, long rows);
  int WriteDataRows(const char* fileName, const Data* PtrDatFileData1,
                    const Data* PtrDatFileData2, TKQstructure* err = nullptr);
  int WriteDataSetTrailer(const char* fileName);
  // "[", each label as "text " or "text=weight " (weight "%.9f"), then "] ".
  void WriteLabelList(std::ostream& out, const TLabelList& list);

  // A description of the file's first block, owned by the caller: «(data :rows
  // ...)» for a data set, «network», or an error structure (file-read-error,
  // bad-header, unknown-header). Errors in the header itself throw.
  TKQstructure* GetFileInfo(const char* fileName);

  // ---- Network files: reading (NetworkFile.cpp) -------------------------
  // A new network of the class the file names (TBasicNetwork,
  // TConnectedNetwork or TKohonenNetwork), owned by the caller. `err` is taken
  // over and destroyed at once; nothing is reported through it.
  //
  // Every fault throws FileTools::Error, and whatever was built is freed:
  // "Error on File Open" for a file that cannot be opened, the format's own
  // messages, and a message naming the value for what the network cannot
  // hold: a layer, neuron, dimension or layer pair out of range, a layer
  // number without a layer block or one given two blocks, a layer block
  // without LayerType or NumberOfNeurons (or changing them once the layer
  // exists), a parameter before the layer exists or unknown to its neurons,
  // an unknown activation function, ten or more matrix items, a TrainableInfo
  // token other than T and F for an existing arc, "-", "F" or "UnTrainable"
  // in a FullyConnected block. A Kohonen map must have 3 layers, a grid of 1
  // to kMaxGridDimensions dimensions each with a Size whose cells are exactly
  // layer 2's neurons, and a FullyConnected block from layer 1 to layer 2.
  //
  // Counts are checked before anything is allocated for them: at most
  // kMaxNetworkLayers layers, and a network whose layers and weight blocks
  // would take more than about NetworkByteLimit() throws "Network too large".
  //
  // An unknown plain item in a weight list entry is also written to standard
  // output, since the message does not name it.
  TBasicNetwork* LoadNetwork(const char* fileName, TKQstructure* err = nullptr);
  // The same on an input already open; it is read up to its end.
  TBasicNetwork* ParseNetwork(TBufferedReader& in, TKQstructure* err = nullptr);

  static constexpr int kMaxNetworkLayers = 256;
  static constexpr int kMaxGridDimensions = 64;
  static constexpr unsigned long long kMaxNetworkBytes = 512ULL << 20;
  // The bound on a network's size that the readers apply, kMaxNetworkBytes
  // unless lowered for the whole process. Fuzzing lowers it, so that a few
  // bytes of input cannot ask for a long allocation on every run.
  static unsigned long long NetworkByteLimit();
  static void LimitNetworkBytes(unsigned long long bytes);

  // ---- Network files: writing (NetworkFileWriter.cpp) -------------------
  // The layout is fixed to the character so that LoadNetwork builds an equal
  // network from it: uniform layer settings as «[All ...]» tags, per-neuron
  // settings in a «[Neurons]» block, and each weight block either as a matrix
  // with aligned columns or, when fewer than 35 % of its possible arcs exist,
  // as a weight list. Every layer of the network must be in place. The network
  // is not changed, except that a layer may store the common function it
  // finds. An error structure passed in is destroyed at once.
  //
  // A layer using the "bias" function with more than one neuron throws Error
  // "Illegal number of bias nodes" (its stream is `out`); what was written
  // before stays written. The stream is left at 15 significant digits.
  void WriteNetwork(std::ostream& out, TBasicNetwork* network, TKQstructure* err = nullptr);
  // Creates or truncates the file and writes the network into it. A file that
  // cannot be created throws Error "Error on File Create" (nothing written);
  // one that cannot be written in full, "Error on File Write" (a partial file
  // stays). The bias error above leaves a partial file too.
  void SaveNetwork(const char* fileName, TBasicNetwork* network, TKQstructure* err = nullptr);

  // Throws Error with `text` as its message and the reader's line.
  [[noreturn]] static void ThrowAt(const TBufferedReader& in, std::string text);

 private:
  std::string_view ScanToken(TBufferedReader& in);
  Tag ReadTagFrom(std::string_view first, const char* blockdef, TBufferedReader& in,
                  bool inside);
  double ReadRowNumber(const char* blockdef, TBufferedReader& in);
  // The columns and label lists of a data set row (Filer.cpp).
  struct TRowLayout;
  TRowLayout ReadDataStart(TBufferedReader& in, std::string& dataSetBlock,
                           std::string& dataBlock);
  void ReadRows(TBufferedReader& in, const TRowLayout& layout, const std::string& dataBlock,
                int count, Data* PtrDatFileData1, Data* PtrDatFileData2);

  // The token being read, zero-terminated, so it has room for one more.
  std::array<char, kBufferSize + 1> buffer{};
};

#endif

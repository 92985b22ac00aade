#ifndef TESSEL_INTERCHANGE_SPOOL_H
#define TESSEL_INTERCHANGE_SPOOL_H

// The temporary copy of an input that cannot be read where it is: a pipe,
// which can be read only once, or gzip data, which the readers take
// decompressed. The copy has no name in any folder from the moment it is
// made (an O_TMPFILE file, or one removed right after mkstemp), so no end of
// the process, a kill included, leaves it behind; its readers open it by
// path all the same, as /proc/self/fd/N, a fresh open file of its own for
// each. Where /proc/self/fd is missing the copy keeps its name until the
// TSpool goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// The folder for temporary files: $TMPDIR where it names a folder, else
// P_tmpdir (/tmp); an empty, missing or plain-file TMPDIR is passed over.
std::string TemporaryFolder();

class TSpool {
 public:
  // An empty temporary file in TemporaryFolder(), or in P_tmpdir where that
  // one refuses it. Throws TInterchangeError (message only).
  TSpool();
  ~TSpool();
  TSpool(TSpool&& other) noexcept;
  TSpool& operator=(TSpool&& other) noexcept;
  TSpool(const TSpool&) = delete;
  TSpool& operator=(const TSpool&) = delete;

  // Opens this very file for as long as the TSpool lives.
  const std::string& Path() const { return path_; }
  // Appends; throws TInterchangeError "cannot copy the input to a temporary
  // file (is the disk full?)".
  void Write(const unsigned char* bytes, std::size_t size);
  // Bytes still free on the copy's disk for an ordinary user.
  std::uint64_t FreeBytes() const;

 private:
  void Release();  // closes the file, and removes its name where it has one

  int fd_ = -1;
  std::string path_;
  std::string named_;  // the name to remove at the end, where the file has one
};

// How an input that is not a regular file is taken: copied (a table or map
// reader that needs a file it can read twice) or left to the caller (Tessel,
// which streams a pipe).
enum class TPipes { Spool, Leave };

// The copy to read in place of `name` ("-": standard input, with
// TPipes::Spool): gzip data decompressed, in a regular file or a pipe; any
// other pipe's bytes as they come with TPipes::Spool. Nothing (no copy
// needed) for a regular file that is not gzip, and for a name that cannot be
// opened or is a folder, which the readers report in their own words. Throws
// TInterchangeError (message only): "cannot open the file" for a pipe that
// cannot be opened, Gunzip's faults, the spool's, and "its decompressed data
// would fill the disk ..." (plain data: "its data would fill the disk ...")
// when less than 256 MiB would be left beside the copy.
std::optional<TSpool> SpoolInput(const std::string& name, TPipes pipes);

// A pipe or FIFO read as it comes (Tessel's label and weight files), with
// gzip data in it decompressed on the way: the first bytes are looked at,
// and a thread of its own (the pump) hands the reader, through a fresh pipe
// opened as Path(), the decompressed text or, for plain text, the bytes
// looked at and then the rest as they come. Nothing is copied to disk or
// held beyond the pipes' buffers and a piece at a time, so a pipe of any
// length streams.
//
// The pump keeps its fault (Gunzip's, a failed read) before it closes its
// end, so a reader that saw the text end early can ask Finish() why.
class TPipeStream {
 public:
  // Made by StreamPipe.
  TPipeStream(int input, const unsigned char* head, std::size_t have);
  // Stops the pump, if it still runs, and waits for it.
  ~TPipeStream();
  TPipeStream(const TPipeStream&) = delete;
  TPipeStream& operator=(const TPipeStream&) = delete;

  // Opens the pipe that the reader reads, as long as the TPipeStream lives.
  const std::string& Path() const { return path_; }
  bool Gzip() const { return gzip_; }
  // Once the reader is done: the pump's fault, empty when it had none.
  // `toTheEnd` (for a reader that read all it wanted) waits until gzip data
  // ends, what comes out unread dropped, so a member cut off after the
  // reader's last byte, or a damaged check, is still found; otherwise (and
  // always for plain text) the pump is stopped where it is. Once the pump
  // has ended, a later call gives the same fault again.
  std::string Finish(bool toTheEnd);

 private:
  void Pump();
  void Stop();

  int input_ = -1;   // the pipe given, closed at the end
  int read_ = -1;    // the reader's pipe: our own end, opened again as Path()
  int write_ = -1;   // the pump's end, non-blocking
  int stop_[2] = {-1, -1};  // a byte here stops the pump
  bool gzip_ = false;
  unsigned char head_[2] = {0, 0};
  std::size_t have_ = 0;
  std::string path_;
  std::string fault_;  // the pump's, read once it has ended
  std::thread pump_;
};

// A TPipeStream for `name` when it is a FIFO (a pipe or a named one); null
// for anything else, and where /proc/self/fd is missing, so that it is read
// as it is. Throws TInterchangeError (message only): "cannot open the
// file", "cannot read the file", and when no pipe or thread can be made.
std::unique_ptr<TPipeStream> StreamPipe(const std::string& name);

#endif

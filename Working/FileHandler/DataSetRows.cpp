#include "DataSetRows.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Assertion.h"
#include "DataSetGrammar.h"
#include "WorkerPool.h"

// ---- Rows a block at a time --------------------------------------------------

namespace {

// The same list appended to `labels` as the row after its last one.
void ReadListInto(TBlockTokenizer& tokens, TBufferedReader& in, TDataSetRows::TLabels& labels,
                  TListIndex& index) {
  const std::size_t first = labels.entries.size();
  index.Reset();
  ReadListItems(tokens, in, [&](std::string_view name, double weight) {
    const std::size_t count = labels.entries.size() - first;
    const std::size_t at =
        index.Find(name, count, [&](std::size_t i) { return labels.Text(first + i); });
    if (at == count) {
      labels.entries.push_back({labels.texts.size(), name.size(), weight});
      labels.texts += name;
    } else {
      labels.entries[first + at].weight += weight;
    }
  });
  labels.rowStarts.push_back(labels.entries.size());
}

constexpr int kSequentialRows = 4096;

// A chunk's reader reads its stretch and this much more (most rows end
// within it); a row that runs on past that is read on in more refills.
constexpr std::size_t kChunkBeyond = 4096;
// It reads that in pieces of about this size: a piece stays in the core's
// cache while its rows are read, and the few buffers touch few pages.
constexpr std::size_t kChunkPiece = std::size_t{64} << 10;
// The chunks read ahead hold their rows and buffers in about this much
// memory at most, whatever the number of threads: more threads get
// smaller chunks, down to the least, and past that fewer chunks in flight.
constexpr long long kReadAheadBytes = 32LL << 20;
constexpr long long kLeastChunk = 64LL << 10;

// The size of each of the equal pieces `bytes` are read in.
std::size_t PieceSize(std::size_t bytes) {
  const std::size_t pieces = (bytes + kChunkPiece - 1) / kChunkPiece;
  return pieces <= 1 ? bytes : (bytes + pieces - 1) / pieces;
}

// The rows of one chunk, read on the guess that `start` begins a row outside
// a comment: rows are read until the next byte that is not a separator lies
// at or past `end`, so the bytes between the last row and `end` are
// separators and the next chunk's guess holds exactly when that row ended
// at or before `end`.
//
// A guess can be wrong in a way that costs: a chunk that starts inside a
// long comment follows it to its end, and so does every chunk after it
// inside that comment, which made the reading of one comment of many
// lines quadratic in its length. So a chunk reads no further than twice the
// chunk size from its start: a row that has not ended there is given up
// (`gaveUp`), and the rows from it on are read in order, once, by the
// reader that knows where they start.
struct TChunk {
  long long start = 0;
  long long end = 0;
  std::vector<double> numbers;
  TDataSetRows::TLabels labels1;
  TDataSetRows::TLabels labels2;
  std::vector<long long> rowEnds;  // the offset after each row's last byte
  bool failed = false;
  bool gaveUp = false;            // the rows from rowEnds.back() on are unknown
  TFileError error{"", nullptr};  // its line counts from the chunk's start
  long long scanned = 0;          // the bytes its reader went over
  // The reader, made and dropped in the thread that owns the reading, and
  // its buffer, kept for the chunk's next reading.
  std::unique_ptr<TBufferedReader> in;
  TBufferedReader::TBuffer buffer;

  int Rows() const { return static_cast<int>(rowEnds.size()); }
};

// Reads chunk.in from chunk.start, not past `limit`. Allocates nothing but
// what a row's numbers or labels take beyond the room made for them, so
// that a reader thread hardly touches a heap of its own; an exception other
// than a fault of the file (memory) goes to whoever waits for the chunk.
void ReadChunkRows(const TRowLayout& layout, const std::string& dataBlock, long long limit,
                   TChunk& chunk) {
  TBufferedReader& in = *chunk.in;
  TBlockTokenizer tokens;
  TListIndex index;
  in.Limit(limit);
  in.Seek(chunk.start);
  try {
    for (;;) {
      if (SkipSeparators(in) == EOF) {
        // Only separators up to the limit: the next row starts past it,
        // which says enough when the limit lies at or past `end`.
        chunk.gaveUp = in.PastLimit() && limit < chunk.end;
        break;
      }
      in.Unget();
      if (in.Tell() >= chunk.end) break;
      ReadRowNumbers(tokens, in, layout, dataBlock.c_str(), chunk.numbers);
      if (layout.table1 && layout.labels1) ReadListInto(tokens, in, chunk.labels1, index);
      if (layout.table2 && layout.labels2) ReadListInto(tokens, in, chunk.labels2, index);
      // A row that met the limit may have been read cut short.
      if (in.PastLimit()) {
        chunk.gaveUp = true;
        break;
      }
      chunk.rowEnds.push_back(in.Tell());
    }
  } catch (const TFileError& e) {
    if (in.PastLimit()) {
      chunk.gaveUp = true;
    } else {
      chunk.failed = true;
      chunk.error = e;
    }
  }
  chunk.scanned = in.Tell() - chunk.start;
}

// A chunk in file order: being read by a thread (`read`), to be read when
// taken (neither), or known to hold no row (`skip`).
struct TPending {
  long long start = 0;
  long long end = 0;
  bool skip = false;
  std::future<std::unique_ptr<TChunk>> read;
};

}  // namespace

// How much the reading costs, whatever the file: every chunk reads at most
// twice the chunk size (its stretch up to a limit of 2 chunks from its start),
// and there are as many chunks as chunk sizes in the rows, so the chunks read
// at most about twice the rows' bytes. The rows are then taken in order,
// and where a chunk's guess fails or it gave up, the rows from the end of
// the last row handed out are read in order up to the chunk's end: each
// such stretch starts where the one before it ended, so these reads go over
// each byte once. A chunk that the rows handed out reach past is not read
// at all (or, when already read ahead, is dropped). So all readers together
// go over at most about three times the rows' bytes, on any file.
struct TDataSetRows::TState {
  TBlockTokenizer tokens;
  // The header's reader, and the rows' when sequential; every other reader
  // of the file shares its open file (so Share never gives null here), and
  // so reads the same file even if the name is given to another one
  // meanwhile.
  std::unique_ptr<TBufferedReader> in;
  std::string dataSetBlock;
  std::string dataBlock;
  TRowLayout layout;
  long long needed = 0;  // rows still to hand out
  long long delivered = 0;
  bool finished = false;

  // Chunked reading.
  bool chunked = false;
  int threads = 1;
  int inFlight = 1;  // chunks read ahead at once at most
  long long chunkBytes = 0;
  long long dataStart = 0;
  long long size = 0;
  int dataLine = 1;  // the line the rows start on
  long long chunks = 0;
  long long launched = 0;
  long long launchEnd = 0;  // where the next chunk to launch starts
  long long taken = 0;
  long long resume = 0;    // the offset after the last row handed out
  bool guessHolds = true;  // whether the next chunk's start is a row start
  long long scanned = 0;   // bytes gone over by every reader of the rows

  // Rows read in order from `resume` (a stretch), up to the first row that
  // starts at or past `stretchTo` (LLONG_MAX: as the whole file's reader
  // reads them). `seq` counts lines from `seqFrom`.
  bool stretching = false;
  long long stretchTo = 0;
  std::unique_ptr<TBufferedReader> seq;
  long long seqFrom = 0;
  TBufferedReader::TBuffer seqBuffer;

  // A byte range of the rows (Restrict).
  bool range = false;
  bool startsRow = false;  // `rangeFrom` is known to start a row
  bool inHead = false;     // the rows read now are the head's
  long long rangeFrom = 0;
  long long rangeTo = 0;
  bool rangeStopped = false;
  TDataSetRows::TRangeEnd rangeEnd;
  TListIndex index;  // the sequential reader's
  std::vector<std::unique_ptr<TChunk>> spares;
  std::deque<TPending> running;

  long long rowBytes = 1;  // the mean row's length, for the chunks' room

  // Threads that read chunks ahead, started at the first chunk and kept:
  // a file of narrow rows is read in tens of short chunks. Declared last,
  // so that it is torn down first, its tasks done, while what they read
  // into is still there.
  std::unique_ptr<TTaskThreads> readers;

  // The k-th chunk's start, for k in order from 1 on: an offset at or
  // before the last bound found gives that bound (no line starts between),
  // so the bounds' look-ups together go over the rows once, even where one
  // long line holds them all.
  long long Bound(long long k) const {
    const long long from = range ? rangeFrom : dataStart;
    const long long to = range ? rangeTo : size;
    if (k <= 0) return from;
    const long long at = from + std::min(k * chunkBytes, to - from);
    if (at >= to) return to;
    if (at <= launchEnd) return launchEnd;
    return in->LineStartFrom(at);
  }

  // Rows of `rowBytes` in `bytes`, with a margin, but never more than the
  // bytes can hold: a row's numbers take at least a digit and a blank each,
  // so a header that claims a huge width (ExpectedOutputs = 2000000000)
  // over a few bytes of rows reserves what those bytes hold, not the claim.
  std::size_t RoomRows(long long bytes) const {
    const auto b = static_cast<std::size_t>(bytes);
    const std::size_t rows =
        b / static_cast<std::size_t>(rowBytes) + b / 4 / static_cast<std::size_t>(rowBytes) + 16;
    const std::size_t least = std::max<std::size_t>(1, 2 * RowWidth(layout));
    return std::min(rows, b / least);
  }

  // What MakeRoom and a chunk's reader take for a chunk of `bytes`.
  long long ChunkMemory(long long bytes) const {
    const std::size_t rows = RoomRows(bytes);
    std::size_t memory = rows * (RowWidth(layout) * sizeof(double) + sizeof(long long)) +
                         PieceSize(static_cast<std::size_t>(bytes) + kChunkBeyond);
    for (const bool lists : {layout.labels1, layout.labels2})
      if (lists)
        memory += rows * (sizeof(TDataSetRows::TLabels::TEntry) + sizeof(std::size_t)) +
                  static_cast<std::size_t>(bytes);
    return static_cast<long long>(memory);
  }

  // Chunks are used again, buffers and all: a fresh chunk's buffers would
  // come from fresh pages, and on narrow rows the page faults cost more than
  // the reading.
  std::unique_ptr<TChunk> Spare() {
    if (spares.empty()) return std::make_unique<TChunk>();
    std::unique_ptr<TChunk> chunk = std::move(spares.back());
    spares.pop_back();
    return chunk;
  }

  // A spare beyond what the next launches take would only hold memory.
  void Recycle(std::unique_ptr<TChunk> chunk) {
    if (chunk->in) chunk->buffer = chunk->in->TakeBuffer();
    chunk->in.reset();
    if (static_cast<int>(spares.size() + running.size()) <= inFlight)
      spares.push_back(std::move(chunk));
  }

  // The memory a chunk's rows take (capacities, as allocated).
  static long long Held(const TChunk& chunk) {
    std::size_t bytes = chunk.numbers.capacity() * sizeof(double) +
                        chunk.rowEnds.capacity() * sizeof(long long) + kChunkPiece;
    for (const TDataSetRows::TLabels* labels : {&chunk.labels1, &chunk.labels2})
      bytes += labels->entries.capacity() * sizeof(TDataSetRows::TLabels::TEntry) +
               labels->rowStarts.capacity() * sizeof(std::size_t) + labels->texts.capacity();
    return static_cast<long long>(bytes);
  }

  // What a chunk read shows of the rows, which the header's mean row length
  // can badly misjudge (a long comment makes the mean long): rows shorter
  // than that get room for as many, so that a reader thread need not grow
  // it, and no more chunks are read ahead than the budget holds at this
  // chunk's memory. So the chunks in flight and their spares hold about the
  // budget at most, whatever the number of threads.
  // A chunk of few rows, or one that gave up or failed (a comment, a
  // wrong guess), tells nothing.
  void Learn(const TChunk& chunk) {
    if (chunk.Rows() < 16 || chunk.gaveUp || chunk.failed) return;
    rowBytes =
        std::min(rowBytes, std::max((chunk.rowEnds.back() - chunk.start) / chunk.Rows(), 1LL));
    inFlight = static_cast<int>(
        std::clamp<long long>(kReadAheadBytes / std::max(Held(chunk), 1LL), 1, threads));
  }

  // Room for the rows `bytes` hold at the file's mean row length, asked for
  // at once: growing by doubling copied every fresh chunk's rows several
  // times over. Pages are touched only as rows arrive, and a header that
  // claims too many rows is bounded by the rows' least length, which the
  // header's check holds it to. The room is that of a whole chunk: chunks
  // end at line starts, so their lengths differ by a few bytes, and room
  // for each one's exact bytes took fresh memory for every chunk a little
  // longer than the last.
  void MakeRoom(TChunk& chunk) const {
    const std::size_t rows = RoomRows(chunkBytes);
    chunk.numbers.reserve(rows * RowWidth(layout));
    chunk.rowEnds.reserve(rows);
    for (TDataSetRows::TLabels* labels : {&chunk.labels1, &chunk.labels2}) {
      if (!(labels == &chunk.labels1 ? layout.labels1 : layout.labels2)) continue;
      labels->entries.reserve(rows);
      labels->rowStarts.reserve(rows + 1);
      labels->texts.reserve(static_cast<std::size_t>(chunkBytes));
    }
  }

  // A chunk ready to be read from `start` to `end`, made in this thread:
  // memory a reader thread asks for comes from a heap of that thread's own,
  // which grows and shrinks in steps of its own, each step costing every
  // core a flush of its address translations.
  std::unique_ptr<TChunk> Prepare(long long start, long long end) {
    std::unique_ptr<TChunk> chunk = Spare();
    chunk->start = start;
    chunk->end = end;
    chunk->numbers.clear();
    chunk->labels1.Clear();
    chunk->labels2.Clear();
    chunk->rowEnds.clear();
    chunk->failed = false;
    chunk->gaveUp = false;
    chunk->scanned = 0;
    MakeRoom(*chunk);
    const long long reach = std::min(end - start, 2 * chunkBytes);
    chunk->in = TBufferedReader::Share(
        *in, std::move(chunk->buffer),
        PieceSize(static_cast<std::size_t>(std::max(reach, 0LL)) + kChunkBeyond));
    return chunk;
  }

  long long Limit(const TChunk& chunk) const { return chunk.start + 2 * chunkBytes; }

  void Launch() {
    while (launched < chunks && static_cast<int>(running.size()) < inFlight) {
      const long long k = launched++;
      TPending pending;
      pending.start = launchEnd;
      pending.end = Bound(k + 1);
      launchEnd = pending.end;
      // No row starts in a chunk that is empty, or that the rows handed out
      // reach past already.
      pending.skip = pending.end <= pending.start || pending.end <= resume;
      if (threads > 1 && !readers) readers = std::make_unique<TTaskThreads>(threads);
      // A range read on one thread reads each chunk when it is taken, in
      // the caller's thread, once it is known where its rows start.
      if (!pending.skip && readers) {
        std::unique_ptr<TChunk> chunk = Prepare(pending.start, pending.end);
        const long long limit = Limit(*chunk);
        pending.read = readers->Submit([this, limit, chunk = std::move(chunk)]() mutable {
          ReadChunkRows(layout, dataBlock, limit, *chunk);
          return std::move(chunk);
        });
      }
      running.push_back(std::move(pending));
    }
  }

  // The line `offset` stands on, counted as the whole file's reader counts.
  int LineAt(long long offset) const {
    const std::unique_ptr<TBufferedReader> counter = TBufferedReader::Share(*in, {});
    long long line = dataLine;
    counter->Seek(dataStart);
    long long at = dataStart;
    while (at < offset) {
      std::string_view rest = counter->Buffered();
      if (rest.empty()) {
        const int c = counter->Get();
        if (c == EOF) break;
        if (c == '\n') ++line;
        ++at;
        continue;
      }
      rest = rest.substr(0, static_cast<std::size_t>(std::min<long long>(
                                static_cast<long long>(rest.size()), offset - at)));
      line += std::count(rest.begin(), rest.end(), '\n');
      counter->SkipUncounted(rest.size());
      at += static_cast<long long>(rest.size());
    }
    return static_cast<int>(std::min<long long>(line, INT_MAX));
  }

  // A fault met by a reader that started at `start` with line 1, on the
  // whole file's lines.
  [[noreturn]] void Rethrow(TFileError error, long long start) const {
    error.line = LineAt(start) + error.line - 1;
    throw error;
  }

  // The end tags after the rows, as Read checks them, from `from`.
  void CheckEnd(TBufferedReader& reader) {
    tokens.ExpectEnd(tokens.ReadTag(dataBlock.c_str(), reader, false), reader);
    tokens.ExpectEnd(tokens.ReadTag(dataSetBlock.c_str(), reader, false), reader);
    tokens.ExpectEnd(tokens.ReadTag(nullptr, reader, false), reader);
  }

  void CheckEndFrom(long long from) {
    const std::unique_ptr<TBufferedReader> reader = TBufferedReader::Share(*in, {});
    reader->Seek(from);
    try {
      CheckEnd(*reader);
    } catch (TFileError& e) {
      Rethrow(e, from);
    }
  }

  void CountHead(int count) {
    if (inHead) rangeEnd.headRows += count;
  }

  // The head ends: the rest of the range is read from its end on, or from
  // where its last row ended.
  void EndHead() {
    if (!inHead) return;
    inHead = false;
    rangeEnd.restFromHeadEnd = guessHolds && !rangeStopped;
  }

  void Deliver(TChunk& chunk, int count, TBlock& block) {
    const std::size_t width = RowWidth(layout);
    block.first = delivered;
    block.rows = count;
    // The block's buffers go back with the chunk, to be filled again.
    chunk.numbers.resize(width * static_cast<std::size_t>(count));
    block.numbers.swap(chunk.numbers);
    chunk.labels1.Keep(count);
    chunk.labels2.Keep(count);
    std::swap(block.labels1, chunk.labels1);
    std::swap(block.labels2, chunk.labels2);
    delivered += count;
    needed -= count;
    CountHead(count);
  }

  // From now on rows are read in order from `resume` up to `to`. The reader
  // of the stretch before goes on when it stands at or past `resume`: the
  // bytes it went over since are separators.
  void StartStretch(long long to) {
    stretching = true;
    stretchTo = to;
    if (seq && seq->Tell() >= resume) return;
    if (seq) seqBuffer = seq->TakeBuffer();
    seq = TBufferedReader::Share(*in, std::move(seqBuffer), kChunkPiece);
    seq->Seek(resume);
    seqFrom = resume;
  }

  // The next rows of the stretch into `block`; false when it held none.
  bool ReadStretch(TBlock& block) {
    TBufferedReader& reader = *seq;
    const long long before = reader.Tell();
    const long long most = std::min<long long>(kSequentialRows, needed);
    block.first = delivered;
    block.numbers.clear();
    block.labels1.Clear();
    block.labels2.Clear();
    const char* blockdef = dataBlock.c_str();
    int count = 0;
    try {
      while (count < most) {
        if (stretchTo != LLONG_MAX) {
          if (SkipSeparators(reader) == EOF) {
            stretching = false;
            break;
          }
          reader.Unget();
          if (reader.Tell() >= stretchTo) {
            stretching = false;
            break;
          }
        }
        ReadRowNumbers(tokens, reader, layout, blockdef, block.numbers);
        if (layout.table1 && layout.labels1) ReadListInto(tokens, reader, block.labels1, index);
        if (layout.table2 && layout.labels2) ReadListInto(tokens, reader, block.labels2, index);
        ++count;
        resume = reader.Tell();
      }
    } catch (TFileError& e) {
      scanned += reader.Tell() - before;
      if (!range) Rethrow(e, seqFrom);
      // A range's fault ends its reading; the rows before it count.
      stretching = false;
      rangeStopped = true;
      rangeEnd.failed = true;
      if (inHead) rangeEnd.failedInHead = true;
      block.numbers.resize(RowWidth(layout) * static_cast<std::size_t>(count));
      block.labels1.Keep(count);
      block.labels2.Keep(count);
    }
    if (!rangeStopped) scanned += reader.Tell() - before;
    block.rows = count;
    delivered += count;
    needed -= count;
    CountHead(count);
    if (!stretching) {
      guessHolds = resume <= stretchTo;
      EndHead();
    }
    return count > 0;
  }

  // The next chunk in order, read or not.
  bool TakeChunk(TBlock& block) {
    if (running.empty()) Launch();
    TPending pending = std::move(running.front());
    running.pop_front();
    ++taken;
    std::unique_ptr<TChunk> chunk;
    if (pending.read.valid()) {
      chunk = pending.read.get();
      scanned += chunk->scanned;
      Learn(*chunk);
    }
    Launch();
    const bool head = range && taken == 1;
    if (pending.skip || pending.end <= resume) {
      if (chunk) Recycle(std::move(chunk));
      guessHolds = resume <= pending.end;
      EndHead();
      return false;
    }
    if (!guessHolds) {
      if (chunk) Recycle(std::move(chunk));
      StartStretch(pending.end);
      return false;
    }
    if (!chunk) {
      // Not read ahead (one thread): a guessed head is read as a chunk, the
      // rest in order, all of it at once.
      if (!head || startsRow) {
        if (head) {
          StartStretch(pending.end);
        } else {
          StartStretch(range ? rangeTo : size);
          taken = launched = chunks;
          running.clear();
        }
        return false;
      }
      chunk = Prepare(pending.start, pending.end);
      ReadChunkRows(layout, dataBlock, Limit(*chunk), *chunk);
      scanned += chunk->scanned;
    }

    const int count = static_cast<int>(std::min<long long>(chunk->Rows(), needed));
    if (range) {
      // A range's fault may lie in rows that the range's guess made up:
      // whoever learns where the range's rows really start judges it. So
      // does a head given up: where its rows start is unknown.
      if (chunk->failed || (head && chunk->gaveUp && !startsRow)) {
        rangeStopped = true;
        rangeEnd.failed = true;
        rangeEnd.failedInHead = head;
        rangeEnd.gaveUp = !chunk->failed;
      }
    } else if (chunk->failed && chunk->Rows() < needed) {
      Rethrow(chunk->error, chunk->start);
    }
    if (count > 0) resume = chunk->rowEnds[static_cast<std::size_t>(count) - 1];
    const bool more = chunk->gaveUp && !rangeStopped && count == chunk->Rows() && needed > count;
    if (count > 0) Deliver(*chunk, count, block);
    Recycle(std::move(chunk));
    if (more) {
      StartStretch(pending.end);
    } else {
      guessHolds = !rangeStopped && resume <= pending.end;
      EndHead();
    }
    return count > 0;
  }

  bool NextChunked(TBlock& block) {
    for (;;) {
      if (range ? rangeStopped : needed == 0) {
        if (!range) CheckEndFrom(resume);
        finished = true;
        return false;
      }
      if (stretching) {
        if (ReadStretch(block)) return true;
        continue;
      }
      if (taken >= chunks) {
        if (range) {
          finished = true;
          return false;
        }
        // Past the last chunk with rows still missing: they are read as the
        // whole file's reader reads them, which meets what stands there (the
        // end of the file, an end tag) with its own message.
        StartStretch(LLONG_MAX);
        continue;
      }
      if (TakeChunk(block)) return true;
    }
  }

  void ReadRowsInto(TBufferedReader& reader, TBlock& block) {
    const int count = static_cast<int>(std::min<long long>(kSequentialRows, needed));
    block.first = delivered;
    block.rows = count;
    block.numbers.clear();
    block.labels1.Clear();
    block.labels2.Clear();
    const char* blockdef = dataBlock.c_str();
    for (int r = 0; r < count; ++r) {
      ReadRowNumbers(tokens, reader, layout, blockdef, block.numbers);
      if (layout.table1 && layout.labels1) ReadListInto(tokens, reader, block.labels1, index);
      if (layout.table2 && layout.labels2) ReadListInto(tokens, reader, block.labels2, index);
    }
    delivered += count;
    needed -= count;
  }

  bool NextSequential(TBlock& block) {
    if (needed == 0) {
      CheckEnd(*in);
      finished = true;
      return false;
    }
    const long long before = in->Tell();
    ReadRowsInto(*in, block);
    scanned += in->Tell() - before;
    return true;
  }
};

void TDataSetRows::TLabels::Clear() {
  texts.clear();
  entries.clear();
  rowStarts.assign(1, 0);
}

void TDataSetRows::TLabels::Keep(int rows) {
  if (rowStarts.size() <= static_cast<std::size_t>(rows) + 1) return;
  rowStarts.resize(static_cast<std::size_t>(rows) + 1);
  entries.resize(rowStarts.back());
}

TLabelList TDataSetRows::TLabels::List(int row) const {
  std::vector<TLabel> labels;
  for (int i = 0; i < Count(row); ++i)
    labels.emplace_back(std::string(Text(row, i)), Weight(row, i));
  return TLabelList(std::move(labels));
}

TDataSetRows::TDataSetRows(std::unique_ptr<TState> state) : state_(std::move(state)) {}
TDataSetRows::~TDataSetRows() = default;

std::unique_ptr<TDataSetRows> TDataSetRows::Open(const char* fileName, int threads,
                                                 std::size_t chunkBytes) {
  auto state = std::make_unique<TState>();
  state->in = TBufferedReader::Open(fileName);
  if (!state->in) return nullptr;
  TBufferedReader& in = *state->in;
  state->layout = ReadDataStart(state->tokens, in, state->dataSetBlock, state->dataBlock);
  const TRowLayout& layout = state->layout;
  if (!RowsFit(layout.rows, layout.MinimumRowBytes(), in.Size() - in.Tell()))
    state->tokens.ThrowAt(in, "More rows than the file holds");
  state->needed = (layout.table1 || layout.table2) ? layout.rows : 0;
  state->dataStart = in.Tell();
  state->dataLine = in.Line();
  state->size = in.Size();
  state->resume = state->dataStart;
  state->threads = std::max(threads, 1);
  state->inFlight = state->threads;
  state->chunkBytes = static_cast<long long>(
      std::min<std::size_t>(std::max<std::size_t>(chunkBytes, 1), std::size_t{1} << 40));
  // A pipe is read once, in order; so is a file when one thread reads.
  state->chunked = state->threads > 1 && state->size != LLONG_MAX && state->needed > 0;
  if (state->size != LLONG_MAX && layout.rows > 0)
    state->rowBytes =
        std::max({(state->size - state->dataStart) / layout.rows, layout.MinimumRowBytes(), 1LL});
  if (state->chunked) {
    const long long bytes = state->size - state->dataStart;
    // A small file in chunks of its own size for each thread would leave a
    // thread idle at its end and touch fresh memory for every chunk: it is
    // cut finer, down to 64 KiB, so that the threads share it evenly and the
    // chunks' buffers are used again.
    state->chunkBytes =
        std::min(state->chunkBytes, std::max(bytes / (16LL * state->threads), 64LL << 10));
    state->chunks = std::max(1LL, (bytes + state->chunkBytes - 1) / state->chunkBytes);
  }
  if (state->threads > 1 && state->size != LLONG_MAX) {
    // The chunks in flight fit the read-ahead budget: smaller chunks for
    // more threads, and past the least size fewer chunks than threads.
    TState& st = *state;
    while (st.chunkBytes > kLeastChunk &&
           st.threads * st.ChunkMemory(st.chunkBytes) > kReadAheadBytes)
      st.chunkBytes = std::max(st.chunkBytes / 2, kLeastChunk);
    // Two at first, until a chunk read shows what the rows take (Learn).
    st.inFlight = static_cast<int>(std::clamp<long long>(
        kReadAheadBytes / std::max(st.ChunkMemory(st.chunkBytes), 1LL), 1, 2));
    if (st.chunked) {
      const long long bytes = st.size - st.dataStart;
      st.chunks = std::max(1LL, (bytes + st.chunkBytes - 1) / st.chunkBytes);
    }
  }
  state->launchEnd = state->dataStart;
  return std::unique_ptr<TDataSetRows>(new TDataSetRows(std::move(state)));
}

long TDataSetRows::Rows() const { return state_->layout.rows; }
int TDataSetRows::Inputs() const { return state_->layout.inputs; }
int TDataSetRows::ExpectedOutputs() const { return state_->layout.expected; }
bool TDataSetRows::Labels1() const { return state_->layout.labels1; }
bool TDataSetRows::Table1() const { return state_->layout.table1; }
bool TDataSetRows::Table2() const { return state_->layout.table2; }
int TDataSetRows::DataLine() const { return state_->dataLine; }
int TDataSetRows::Width() const { return static_cast<int>(RowWidth(state_->layout)); }

bool TDataSetRows::Next(TBlock& block) {
  if (state_->finished) return false;
  return state_->chunked ? state_->NextChunked(block) : state_->NextSequential(block);
}

long long TDataSetRows::DataStart() const { return state_->dataStart; }
long long TDataSetRows::Size() const { return state_->size; }

long long TDataSetRows::LineStartFrom(long long at) const {
  return state_->in->LineStartFrom(std::max(at, state_->dataStart));
}

void TDataSetRows::Restrict(long long from, long long to, bool startsRow) {
  TState& s = *state_;
  TS_ASSERT(s.delivered == 0 && !s.finished && s.size != LLONG_MAX);
  TS_ASSERT(s.dataStart <= from && from <= to && to <= s.size);
  s.range = true;
  s.startsRow = startsRow;
  s.inHead = true;
  s.rangeFrom = from;
  s.rangeTo = to;
  s.resume = from;
  s.launchEnd = from;
  s.chunked = true;
  s.needed = LLONG_MAX;
  s.chunks = to > from ? (to - from + s.chunkBytes - 1) / s.chunkBytes : 0;
  // Found once: it takes a look into the file.
  s.rangeEnd.headEnd = s.Bound(1);
}

long long TDataSetRows::Scanned() const { return state_->scanned; }

TDataSetRows::TRangeEnd TDataSetRows::RangeEnd() const {
  TRangeEnd end = state_->rangeEnd;
  end.rows = state_->delivered;
  end.lastRowEnd = state_->resume;
  return end;
}

bool TDataSetRows::EndsAt(long long offset) {
  try {
    state_->CheckEndFrom(offset);
  } catch (const TFileError&) {
    return false;
  }
  return true;
}

#ifndef TESSEL_NEURALNETS_MAPBUILDER_H
#define TESSEL_NEURALNETS_MAPBUILDER_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Codebook.h"
#include "Data.h"
#include "KohonenNetwork.h"
#include "WinnerSearch.h"

// Throws the record of a row that no unit wins: TException "No Winning
// Unit", category "Bad Parameter", the row's slot under "row".
[[noreturn]] void RejectRowWithoutWinner(long long slot, const char* location);

// A row's first label, the one the map counts, for rows whose labels are kept
// in another form than a TLabelList.
struct TFirstLabel {
  bool present = false;  // false: the row has no labels, wins and adds nothing
  bool hasText = false;
  std::string_view text;
  double weight = 0.0;
};

// The map table of BuildMap, built from rows that arrive a block at a time,
// so that a label file of any length is mapped in the memory of the map and
// one block: one row per unit, in unit order, its grid coordinates as inputs
// and as labels the first label of every row it won, each text once in order
// of first appearance, weights summed in row order.
//
// Winners are found on `threads` threads at once, each taking a share of the
// block's rows; the labels are then added one row after the other, so the
// table is the same for every number of threads. The threads are started at
// the first block large enough to share out and kept until the builder goes;
// where none can be started, the caller's thread searches every share.
class TWorkerPool;

class TMapBuilder {
 public:
  // Reads the map's codebook, as BuildMap does (TException "Invalid Map" at
  // `location`). The map must outlive the builder. `threads` below 1 count
  // as 1.
  TMapBuilder(const TKohonenNetwork& map, int threads, const char* location);
  ~TMapBuilder();
  TMapBuilder(const TMapBuilder&) = delete;  // the search borrows the codebook
  TMapBuilder& operator=(const TMapBuilder&) = delete;

  const TCodebook& Codebook() const { return codebook_; }
  // The search over Codebook(), for callers that walk rows themselves.
  const TWinnerSearch& Search() const { return *search_; }
  int Inputs() const { return codebook_.Inputs(); }

  // `count` rows of Inputs() values, one after the other, and their label
  // lists (`labels` null or `count` lists; a row without labels wins and
  // adds nothing). `first` is the slot of the first row, counted from 0: a
  // row with a value that is not a finite number, or no unit nearer than
  // 1e30, throws TException "No Winning Unit" with its slot under "row", as
  // BuildMap does; rows before it in the block are added.
  void Add(const double* rows, const TLabelList* labels, int count, long long first);
  // The same with each row's first label alone (`labels` null or `count` of
  // them).
  void Add(const double* rows, const TFirstLabel* labels, int count, long long first);
  // The first label of a row that `unit` won.
  void Win(int unit, const TLabelList* labels);
  void Win(int unit, const TFirstLabel& label);
  // As `count` calls of Win, one after the other: the weight is added
  // `count` times, so that the sum is the one those rows give.
  void Win(int unit, const TFirstLabel& label, long long count);

  // A hint that about `rows` rows will come, each perhaps with a text of
  // its own (as when every row is labelled by its id): the text index is
  // made that large at once instead of doubling its way there, rehashing
  // and copying as it goes. Its pages are touched only as texts arrive, so
  // a hint too large costs address space alone; the hint is capped too.
  void ExpectRows(long long rows);

  // The winners of `count` rows, found as Add finds them (and with the same
  // records thrown, no row added), for callers that keep the labels in
  // another way. Valid until the next call.
  const std::vector<int>& Winners(const double* rows, int count, long long first);

  // The table. The caller owns it.
  Data* Table() const;
  // The table a row at a time, for writers that need not hold it whole:
  // its rows (one per unit), a unit's grid coordinates (Dimensions values)
  // and its label list: the count returned, the labels at the start of
  // `labels`, which only ever grows, so that its labels are used again.
  int Units() const { return codebook_.Units(); }
  int Dimensions() const { return static_cast<int>(codebook_.Grid().size()); }
  void UnitCoordinates(int unit, double* coordinates) const;
  int UnitLabels(int unit, std::vector<TLabel>& labels) const;
  // Whether every label weight of every unit is finite.
  bool LabelWeightsFinite() const;

 private:
  // Label texts of the whole map, each stored once in one arena, so that the
  // per-unit lists are (text id, weight) pairs. Both indexes are open
  // addressing tables in flat arrays: a label file whose every row has a
  // label of its own adds a text and a place per row, and node-based tables
  // spent most of such a run allocating, rehashing and freeing nodes.
  class TLabelTexts {
   public:
    static constexpr int kAbsent = 0;  // the id of a label without text
    TLabelTexts();
    int Intern(std::string_view text) { return Intern(text, HashOf(text)); }
    // With the text's HashOf, computed ahead; Prefetch(hash) asks for its
    // slot a few rows before Intern needs it, as the table is far larger
    // than the caches when every row brings a text of its own.
    int Intern(std::string_view text, std::uint64_t hash);
    static std::uint64_t HashOf(std::string_view text);
    void Prefetch(std::uint64_t hash) const;
    std::string_view Text(int id) const {
      return {arena_.data() + starts_[static_cast<std::size_t>(id)],
              starts_[static_cast<std::size_t>(id) + 1] - starts_[static_cast<std::size_t>(id)]};
    }

    // Room for `texts` texts in all.
    void Reserve(std::size_t texts);

   private:
    void Grow() { Rehash(2 * slotCount_); }
    void Rehash(std::size_t count);
    std::string arena_;
    std::vector<std::size_t> starts_;  // text id's bytes run from starts_[id] to starts_[id + 1]
    static constexpr std::uint64_t kEmptySlot = 0;  // no text has id 0
    // Slots (the high half of the hash, and the id) from calloc: a large
    // table comes as fresh pages that are zero when first touched, so a
    // table grown to a million slots is not written over twice.
    struct TFree {
      void operator()(std::uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint64_t[], TFree> slots_;
    std::size_t slotCount_ = 0;
    static std::unique_ptr<std::uint64_t[], TFree> ZeroedSlots(std::size_t count);
  };
  // Where (unit, text id) stands in the unit's list.
  class TPlaces {
   public:
    TPlaces();
    // The place of `key`, or -1 after inserting it at `next`.
    int FindOrAdd(std::uint64_t key, int next);

   private:
    void Grow();
    std::vector<std::uint64_t> keys_;  // kFree marks a free slot
    std::vector<int> places_;
    std::size_t used_ = 0;
  };

  const TKohonenNetwork& map_;
  const char* location_;
  TCodebook codebook_;
  std::unique_ptr<TWinnerSearch> search_;  // over codebook_
  int threads_;
  std::unique_ptr<TWorkerPool> pool_;  // threads_ threads, from the first block that shares rows out
  TLabelTexts texts_;
  std::vector<std::vector<std::pair<int, double>>> lists_;  // per unit
  // Where each text (by id) first stood: its unit and its place there.
  struct TPlace {
    int unit = -1;
    int place = 0;
  };
  std::vector<TPlace> firstPlaces_;
  TPlaces places_;  // the other (unit, text) pairs
  std::vector<TFirstLabel> firstLabels_;
  std::vector<const double*> rowPointers_;
  std::vector<int> winners_;

  std::vector<std::uint64_t> hashes_;  // the block's label texts' HashOf

  int Search(const double* rows, int count);
  // `unit`'s labels into out[0 .. its list's length).
  void FillLabels(int unit, TLabel* out) const;
  // Win with the text's hash computed ahead.
  void WinHashed(int unit, const TFirstLabel& label, std::uint64_t hash);
  // The sum of text `id` in `unit`'s list; null when the unit has no such
  // label yet, which the caller then appends.
  double* Find(int unit, int id);
};

#endif

#ifndef TESSEL_MPI_LABELRUNS_H
#define TESSEL_MPI_LABELRUNS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TMapBuilder;

// The labels that a share of a label file's rows gave each unit, kept so
// that adding them to the labels of the rows before gives the bytes of one
// reader that read all the rows in order: per unit, each label text in order
// of first appearance, and per text its weights in row order as runs of
// equal weights (a label file's weights are mostly all 1, one run per text).
// Sums are not kept: a sum of fractions depends on where it starts.
class TLabelRuns {
 public:
  explicit TLabelRuns(int units);

  // A row that `unit` won, with `text` as its first label.
  void Add(int unit, std::string_view text, double weight);
  // Into `builder`'s labels, after those it holds (Win in row order).
  void AddTo(TMapBuilder& builder) const;

  // One buffer, for another rank of the same build and kind of machine.
  std::string Serialize() const;
  // False, leaving `runs` unspecified, for bytes that Serialize did not
  // write for `units` units. What Parse makes is for AddTo: it has no
  // index to Add more rows to.
  static bool Parse(std::string_view bytes, int units, TLabelRuns& runs);

 private:
  struct TRun {
    double weight;
    long long count;
  };
  struct TText {
    int text;
    std::vector<TRun> runs;
  };
  int Intern(std::string_view text);

  std::vector<std::string> texts_;
  std::unordered_map<std::string, int> ids_;
  std::vector<std::vector<TText>> units_;
  std::unordered_map<std::uint64_t, std::size_t> places_;  // (unit, text) -> index in units_[unit]
};

#endif

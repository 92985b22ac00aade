#ifndef TESSEL_DATAOBJECT_LABEL_H
#define TESSEL_DATAOBJECT_LABEL_H

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One label of a data row: a text with a weight (1.0 for a plain label).
// The text may be absent; only a default-made label, or one added with a
// null text, has none. Copies are deep: no two labels share a text.
class TLabel {
 public:
  double weight = 0.0;
  std::optional<std::string> text;

  TLabel() = default;
  // `text` may be null, and then stays absent.
  TLabel(const char* labelText, double labelWeight);
  // Takes over a text the caller has done with.
  TLabel(std::string&& labelText, double labelWeight)
      : weight(labelWeight), text(std::move(labelText)) {}

  // The text as a C string, or null when absent. Valid while the label lives
  // and its text is not changed; handy to pass a label on to AddLabel.
  const char* Text() const { return text ? text->c_str() : nullptr; }
};

// The ordered labels of one data row. Callers read the two members directly:
//
//   for (int i = 0; i < list->count; ++i)
//     Write(list->labels[i].Text(), list->labels[i].weight);
//
// or walk it with a range-for (`for (const TLabel& l : *list)`). `labels` is
// null while `count` is 0 and otherwise holds exactly `count` labels; code
// outside this class only reads them.
//
// The list owns its array and every text in it. Copying a list copies every
// label, so a list handed to a table or to another list stays the caller's.
class TLabelList {
 public:
  int count = 0;
  std::unique_ptr<TLabel[]> labels;

  TLabelList() = default;
  // A list of one label holding a copy of `text` (which may be null).
  TLabelList(const char* text, double weight);
  // The labels as they stand, for callers that merged them already.
  explicit TLabelList(std::vector<TLabel>&& merged);
  TLabelList(const TLabelList& other);
  TLabelList& operator=(const TLabelList& other);
  // Moves hand the array over and leave the source empty.
  TLabelList(TLabelList&& other) noexcept;
  TLabelList& operator=(TLabelList&& other) noexcept;
  ~TLabelList() = default;

  // Adds `weight` to the first label whose text equals `text` exactly
  // (case-sensitive; a null text matches a label without text). A new text
  // is appended at the end, so the list keeps first-appearance order and
  // holds each text once.
  void AddLabel(const char* text, double weight);

  const TLabel* begin() const { return labels.get(); }
  const TLabel* end() const { return labels.get() + count; }
};

#endif

/*
 * Stores labels, each an optional text with a weight, in an array sized exactly to its count.
 * Adding a label merges it into an existing one with the same text or reallocates the array one
 * longer. Copies are deep, and a moved-from list is left empty and usable, which lets callers hand
 * lists over cheaply.
 */
#include "Label.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

std::optional<std::string> CopyText(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// Two absent texts count as equal, but an absent text differs from an empty one.
bool SameText(const std::optional<std::string>& have, const char* text) {
  if (!have || text == nullptr) return !have && text == nullptr;
  return std::strcmp(have->c_str(), text) == 0;
}

}  // namespace

TLabel::TLabel(const char* labelText, double labelWeight)
    : weight(labelWeight), text(CopyText(labelText)) {}

TLabelList::TLabelList(const char* text, double weight)
    : count(1), labels(std::make_unique<TLabel[]>(1)) {
  labels[0] = TLabel(text, weight);
}

// Takes the labels as they come; equal texts are not merged here.
TLabelList::TLabelList(std::vector<TLabel>&& merged) : count(static_cast<int>(merged.size())) {
  if (count > 0) {
    labels = std::make_unique<TLabel[]>(merged.size());
    std::move(merged.begin(), merged.end(), labels.get());
  }
}

TLabelList::TLabelList(const TLabelList& other) : count(other.count) {
  if (count > 0) {
    labels = std::make_unique<TLabel[]>(count);
    std::copy_n(other.labels.get(), count, labels.get());
  }
}

TLabelList& TLabelList::operator=(const TLabelList& other) {
  if (this != &other) {
    // Copy first, so a failed allocation leaves this list as it was.
    TLabelList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TLabelList::TLabelList(TLabelList&& other) noexcept
    : count(std::exchange(other.count, 0)), labels(std::move(other.labels)) {}

TLabelList& TLabelList::operator=(TLabelList&& other) noexcept {
  if (this != &other) {
    count = std::exchange(other.count, 0);
    labels = std::move(other.labels);
  }
  return *this;
}

void TLabelList::AddLabel(const char* text, double weight) {
  for (int i = 0; i < count; ++i) {
    if (SameText(labels[i].text, text)) {
      labels[i].weight += weight;
      return;
    }
  }
  // Grow by exactly one; the old labels' texts move over without copying.
  // Everything that can fail happens before the list is touched.
  auto grown = std::make_unique<TLabel[]>(count + 1);
  grown[count] = TLabel(text, weight);
  std::move(labels.get(), labels.get() + count, grown.get());
  labels = std::move(grown);
  ++count;
}

/*
 * Counts labelled rows in a matrix whose columns are fixed at construction and whose rows grow as
 * Add meets new labels. labels_, counts_ and the indexes in rowOf_ have to grow together, because
 * Write pairs them by position.
 */
#include "ConfusionTable.h"

#include <ostream>
#include <utility>

#include "Assertion.h"
#include "CsvFile.h"
#include "LabelText.h"

TConfusionTable::TConfusionTable(std::vector<std::string> predicted)
    : labels_(std::move(predicted)), predictedCount_(labels_.size()) {
  for (std::size_t i = 0; i < labels_.size(); ++i) rowOf_.emplace(labels_[i], i);
  counts_.assign(labels_.size(), std::vector<long long>(predictedCount_ + 1, 0));
}

const std::string* TConfusionTable::OwnLabel(const TLabelList& labels) {
  for (const TLabel& label : labels)
    if (label.text) return &*label.text;
  return nullptr;
}

void TConfusionTable::Add(const TLabelList& labels, int predicted) {
  const std::string* own = OwnLabel(labels);
  if (!own) return;
  TS_ASSERT(predicted < static_cast<int>(predictedCount_));
  auto found = rowOf_.find(*own);
  if (found == rowOf_.end()) {
    // The index is the size before the push_back: with two predicted labels, the first unknown one
    // gets row 2.
    found = rowOf_.emplace(*own, labels_.size()).first;
    labels_.push_back(*own);
    counts_.emplace_back(predictedCount_ + 1, 0);
  }
  ++labelled_;
  const std::size_t column = predicted < 0 ? predictedCount_ : static_cast<std::size_t>(predicted);
  ++counts_[found->second][column];
  if (predicted >= 0) ++predicted_;
  // The first rows repeat the columns in the same order, so equal indexes mean equal labels, and
  // an appended row can never match.
  if (predicted >= 0 && found->second == static_cast<std::size_t>(predicted)) ++right_;
}

void TConfusionTable::Write(std::ostream& out) const {
  std::string text = "label";
  for (std::size_t j = 0; j < predictedCount_; ++j) {
    text += ',';
    AppendCsvField(text, DecodeLabel(labels_[j]), ',');
  }
  text += ",not predicted\n";
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    AppendCsvField(text, DecodeLabel(labels_[i]), ',');
    for (const long long n : counts_[i]) text += ',' + std::to_string(n);
    text += '\n';
  }
  out << text;
}

#ifndef TESSEL_INTERCHANGE_CONFUSIONTABLE_H
#define TESSEL_INTERCHANGE_CONFUSIONTABLE_H

// How the labels a map predicts for rows compare with the rows' own labels:
// the counts behind the accuracy, and the confusion table as CSV.
//
// A row's own label is the first label with text in its list (the one
// Tessel gives a unit the row wins); a row with none does not count. Of
// the rows that count, those the map predicts nothing for count as
// not predicted, and so as not right.
//
// The table, as CSV (labels turned back from their data set words, quoted
// where a field needs it):
//
//   label,P1,...,Pk,not predicted
//   T1,n11,...,n1k,m1
//   ...
//
// P1..Pk are the labels the units predict, in TUnitPredictions::Labels()'s
// order; the rows are those same labels in the same order (with zeros where
// no row has one), then the rows' own labels that no unit predicts, in the
// order they first appear among the rows. nij counts the rows of label Ti
// predicted as Pj, mi those of Ti predicted nothing.

#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

#include "Label.h"

class TConfusionTable {
 public:
  // `predicted`: the labels predictions can be, as data set words.
  explicit TConfusionTable(std::vector<std::string> predicted);

  // Counts a row with its labels and the index into `predicted` of what it
  // was predicted (-1: nothing).
  void Add(const TLabelList& labels, int predicted);

  long long Labelled() const { return labelled_; }  // the rows that count
  long long Predicted() const { return predicted_; }  // of them, predicted something
  long long Right() const { return right_; }          // of them, predicted their own label

  void Write(std::ostream& out) const;

  // A row's own label as above, or null.
  static const std::string* OwnLabel(const TLabelList& labels);

 private:
  std::vector<std::string> labels_;  // the table's rows; the first predictedCount_ are the columns
  std::size_t predictedCount_;
  std::unordered_map<std::string, std::size_t> rowOf_;
  std::vector<std::vector<long long>> counts_;  // per row: the columns, then not predicted
  long long labelled_ = 0;
  long long predicted_ = 0;
  long long right_ = 0;
};

#endif

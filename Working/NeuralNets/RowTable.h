#ifndef TESSEL_NEURALNETS_ROWTABLE_H
#define TESSEL_NEURALNETS_ROWTABLE_H

// Storage helpers shared by the two weight blocks (not part of the model's
// interface). A block keeps each of its per-arc quantities as one contiguous
// destination-major array of rows x cols elements plus a table of row
// pointers, row t starting at element t * cols.

#include <cstddef>
#include <new>

#include "Assertion.h"

namespace {

inline std::size_t Cells(int rows, int cols) {
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

template <class T>
T* NewCells(int rows, int cols) {
  return new (std::nothrow) T[Cells(rows, cols)];
}

template <class T>
T** NewRowTable(int rows) {
  return new (std::nothrow) T*[static_cast<std::size_t>(rows)];
}

template <class T>
void PointRows(T** index, T* array, int rows, int cols) {
  for (int t = 0; t < rows; ++t) index[t] = array + Cells(t, cols);
}

// Replaces a table by a rows x cols one in which cell (r, c) takes the old
// cell (oldRow(r), oldCol(c)), or `fill` where either map gives -1. The old
// table is read through its row pointers and released afterwards.
template <class T, class RowMap, class ColMap>
void Rebuild(T*& array, T**& index, int rows, int cols, RowMap oldRow, ColMap oldCol, T fill) {
  T** newIndex = NewRowTable<T>(rows);
  TS_ASSERT(newIndex != nil);
  T* newArray = NewCells<T>(rows, cols);
  TS_ASSERT(newArray != nil);
  PointRows(newIndex, newArray, rows, cols);
  for (int r = 0; r < rows; ++r) {
    const int sourceRow = oldRow(r);
    for (int c = 0; c < cols; ++c) {
      const int sourceCol = oldCol(c);
      newIndex[r][c] = sourceRow < 0 || sourceCol < 0 ? fill : index[sourceRow][sourceCol];
    }
  }
  delete[] array;
  delete[] index;
  array = newArray;
  index = newIndex;
}

// Position maps for one inserted or removed line at `node`.
struct KeepAll {
  int operator()(int i) const { return i; }
};
struct InsertedAt {
  int node;
  int operator()(int i) const { return i < node ? i : i == node ? -1 : i - 1; }
};
struct RemovedAt {
  int node;
  int operator()(int i) const { return i < node ? i : i + 1; }
};

}  // namespace

#endif

#ifndef TESSEL_API_BRIDGE_H
#define TESSEL_API_BRIDGE_H

// Between the API's types and the libraries' own, for the API's sources
// alone: never installed, so the public headers stay free of the libraries'.

#include <string>
#include <utility>

#include <tessel/Error.h>
#include <tessel/Map.h>
#include <tessel/Table.h>

#include "ArrayMap.h"
#include "ArrayTable.h"

namespace tessel {

// The rows as the array operations take them. Throws Error for more rows or
// inputs than an int counts, and for null values behind a non-empty view.
TRowBlock BlockOf(const Rows& rows);

// `threads` as the array operations take it: 0 is DefaultThreads(). Throws
// Error for a count below 0 or above kMaxThreads, and for a TESSEL_THREADS
// that DefaultThreads refuses.
int ThreadsOf(int threads);

// Runs `work`, turning the array operations' faults into Error: a file fault
// keeps its places, naming `file` where it names none. Everything else,
// std::bad_alloc among it, passes as it is.
template <class Work>
auto Translated(const std::string& file, Work&& work) -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (const TArrayFileError& e) {
    throw Error(e.message, e.file.empty() ? file : e.file, e.line, e.column, e.row);
  } catch (const TArrayError& e) {
    throw Error(e.message, {}, 0, 0, e.row);
  }
}
template <class Work>
auto Translated(Work&& work) -> decltype(work()) {
  return Translated(std::string(), std::forward<Work>(work));
}

struct Map::Impl {
  explicit Impl(TArrayMap arrayMap) : map(std::move(arrayMap)) {}
  TArrayMap map;
};

// What Train needs of Map's insides.
struct MapAccess {
  static Map Make(TArrayMap map) { return Map(std::make_unique<Map::Impl>(std::move(map))); }
};

}  // namespace tessel

#endif

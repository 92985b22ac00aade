/*
 * Stores and edits the keyword/value pairs of a message structure in an array that grows by
 * doubling. The typed setters turn their value into text and go through SetString to SetValue,
 * which looks for an existing keyword before it appends and so keeps keywords distinct. Copying
 * duplicates the whole tree below a structure, and assignment builds on it. Removal fills the gap
 * it makes, so the slots in use stay contiguous from index 0.
 */
#include "KQML.h"

#include <cstdio>
#include <utility>

#include "Assertion.h"
#include "StrCaseCmp.h"

namespace {

constexpr int kInitialCapacity = 16;

}  // namespace

TKQstructure::TKQstructure() : TKQstructure("unknown") {}

TKQstructure::TKQstructure(const char* text)
    : head(text), pairs(new TPair[kInitialCapacity]), capacity(kInitialCapacity) {}

TKQstructure::TKQstructure(const TKQstructure& other) : head(other.head) { CopyPairsFrom(other); }

TKQstructure& TKQstructure::operator=(const TKQstructure& other) {
  if (this != &other) {
    // Copied aside first: `other` may be one of our own values, which
    // releasing our pairs would destroy.
    TKQstructure copy(other);
    // The old pairs leave with `copy` at the end of this block. Copying comes before these swaps,
    // so an exception in it leaves this structure unchanged.
    head.swap(copy.head);
    pairs.swap(copy.pairs);
    capacity = copy.capacity;
    count = copy.count;
  }
  return *this;
}

TKQstructure::~TKQstructure() = default;

void TKQstructure::CopyPairsFrom(const TKQstructure& other) {
  std::unique_ptr<TPair[]> copy(other.count > 0 ? new TPair[other.count] : nullptr);
  for (int i = 0; i < other.count; ++i) {
    copy[i].keyword = other.pairs[i].keyword;
    copy[i].value = std::make_unique<TKQstructure>(*other.pairs[i].value);
  }
  pairs = std::move(copy);
  capacity = other.count;
  count = other.count;
}

void TKQstructure::SetValue(const char* keyword, TKQstructure* newval) {
  TS_ASSERT(newval != NULL);
  // Owned from here on, so a throwing allocation below frees the value instead of leaking it.
  std::unique_ptr<TKQstructure> value(newval);
  using tessel::strcasecmp;
  for (int i = count - 1; i >= 0; --i) {
    if (strcasecmp(pairs[i].keyword.c_str(), keyword) == 0) {
      pairs[i].value = std::move(value);
      return;
    }
  }
  if (count == capacity) {
    // A copied structure can be full at any size: capacity 0 or 5 grows to 16, 9 to 18, 16 to 32.
    const int grown = capacity * 2 < kInitialCapacity ? kInitialCapacity : capacity * 2;
    std::unique_ptr<TPair[]> larger(new TPair[grown]);
    for (int i = 0; i < count; ++i) larger[i] = std::move(pairs[i]);
    pairs = std::move(larger);
    capacity = grown;
  }
  pairs[count].keyword = keyword;
  pairs[count].value = std::move(value);
  ++count;
}

void TKQstructure::SetString(const char* keyword, const char* text) {
  SetValue(keyword, new TKQstructure(text));
}

void TKQstructure::SetInteger(const char* keyword, long value) {
  // Room for the 20 characters of the lowest 64-bit value and its zero.
  char text[32];
  std::snprintf(text, sizeof text, "%ld", value);
  SetString(keyword, text);
}

void TKQstructure::SetReal(const char* keyword, double value) {
  // "%f" of a huge double runs to over 300 digits.
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  SetString(keyword, text);
}

void TKQstructure::SetBoolean(const char* keyword, bool value) {
  SetString(keyword, value ? "true" : "false");
}

TKQstructure* TKQstructure::Find(const char* keyword) const {
  using tessel::strcasecmp;
  for (int i = count - 1; i >= 0; --i) {
    if (strcasecmp(pairs[i].keyword.c_str(), keyword) == 0) return pairs[i].value.get();
  }
  return nullptr;
}

TKQstructure* TKQstructure::Get(const char* keyword) const {
  TKQstructure* value = Find(keyword);
  if (value == nullptr) TS_ASSERT(0);
  return value;
}

void TKQstructure::Remove(const char* keyword) {
  using tessel::strcasecmp;
  for (int i = 0; i < count; ++i) {
    if (strcasecmp(pairs[i].keyword.c_str(), keyword) == 0) {
      // Removing b from a b c d gives a d c. The last pair skips the move, which would be onto
      // itself, and is released by the reset below.
      if (i != count - 1) pairs[i] = std::move(pairs[count - 1]);  // releases pair i
      pairs[count - 1] = TPair();
      --count;
      return;
    }
  }
}

TKQstructure* MakeError(const char* type) {
  auto error = std::make_unique<TKQstructure>("error");
  error->SetString("type", type);
  return error.release();
}

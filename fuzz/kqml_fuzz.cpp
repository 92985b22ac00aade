// Fuzz target for the KQML message text reader.
//
// The input, cut at its first zero byte as the reader's callers would see it,
// goes through NextToken, ParseMessage, ParseStructure read repeatedly along
// the text, and the strict conversions. Every call must end in a result or in
// TKQstructure::Error carrying an «(error :type ...)» description; anything
// else (a crash, a sanitizer report, an assertion, a slow input) is a finding.
//
// What the reader accepts is checked further: the tree keeps its invariants,
// prints as text that reads back to the same print, and copies, assigns and
// removes without changing what it prints.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KQML.h"
#include "StrCaseCmp.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "kqml_fuzz: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

bool IsSeparator(unsigned char c) { return c < '!' || c > '~'; }

// Print writes to standard output, so standard output becomes a scratch file:
// each print starts at its beginning and is read back from there. Done at the
// first input rather than at start-up, because libFuzzer may reopen the
// standard streams after its initialization hook.
void RedirectStdout() {
  std::FILE* scratch = std::tmpfile();
  Require(scratch != nullptr, "no scratch file for standard output");
  std::fflush(stdout);
  Require(dup2(fileno(scratch), STDOUT_FILENO) == STDOUT_FILENO, "cannot redirect stdout");
}

std::string Printed(const TKQstructure& s, bool withLineEnd = false) {
  static const bool redirected = (RedirectStdout(), true);
  (void)redirected;
  std::fflush(stdout);
  Require(lseek(STDOUT_FILENO, 0, SEEK_SET) == 0, "cannot rewind stdout");
  if (withLineEnd) {
    s.PrintLine();
  } else {
    s.Print();
  }
  std::fflush(stdout);
  const off_t size = lseek(STDOUT_FILENO, 0, SEEK_CUR);
  Require(size >= 0, "cannot tell stdout position");
  std::string text(static_cast<std::size_t>(size), '\0');
  Require(pread(STDOUT_FILENO, &text[0], text.size(), 0) == size, "cannot read stdout back");
  return text;
}

// The documented failure: a structure «(error :type <type> ...)».
void CheckError(const TKQstructure::Error& e, const char* type) {
  Require(e.error != nullptr, "Error without a structure");
  Require(e.error->head == "error", "Error structure not headed \"error\"");
  const TKQstructure* t = e.error->Find("type");
  Require(t != nullptr && t->head == type, "Error structure with the wrong type");
}

// Invariants of a tree the reader built; returns the depth of list nesting.
int CheckTree(const TKQstructure& s) {
  Require(!s.head.empty(), "empty head");
  Require(s.count >= 0 && s.count <= s.capacity, "count outside capacity");
  Require(s.count <= TKQstructure::kMaxPairs, "more pairs than the limit");
  Require(s.count == 0 || s.pairs != nullptr, "pairs missing");
  int depth = 0;
  using tessel::strcasecmp;
  for (int i = 0; i < s.count; ++i) {
    const TKQstructure::TPair& p = s.pairs[i];
    Require(!p.keyword.empty(), "empty keyword");
    Require(p.value != nullptr, "pair without a value");
    for (int j = 0; j < i; ++j) {
      Require(strcasecmp(s.pairs[j].keyword.c_str(), p.keyword.c_str()) != 0,
              "repeated keyword");
    }
    Require(s.Find(p.keyword.c_str()) == p.value.get(), "Find misses a stored keyword");
    Require(s.GetRequired(p.keyword.c_str()) == p.value.get(), "GetRequired disagrees");
    s.Expect(p.keyword.c_str(), p.value->head.c_str());
    const int below = CheckTree(*p.value);
    if (below > depth) depth = below;
  }
  return s.count > 0 ? depth + 1 : 0;
}

// Every word of a tree: heads and keywords.
void CollectWords(const TKQstructure& s, std::vector<const std::string*>& words) {
  words.push_back(&s.head);
  for (int i = 0; i < s.count; ++i) {
    words.push_back(&s.pairs[i].keyword);
    CollectWords(*s.pairs[i].value, words);
  }
}

void CheckConversions(const char* text) {
  try {
    const long value = TKQstructure::ToInteger(text);
    Require(TKQstructure::ScanInteger(text) == value, "ScanInteger differs from ToInteger");
  } catch (const TKQstructure::Error& e) {
    CheckError(e, "invalid-message");
    const TKQstructure* echoed = e.error->Find("integer-expected");
    Require(echoed != nullptr && echoed->head == text, "integer-expected does not echo the text");
  }
  try {
    const double value = TKQstructure::ToReal(text);
    const double scanned = TKQstructure::ScanReal(text);
    Require(std::isnan(value) ? std::isnan(scanned) : scanned == value,
            "ScanReal differs from ToReal");
  } catch (const TKQstructure::Error& e) {
    CheckError(e, "invalid-message");
    const TKQstructure* echoed = e.error->Find("number-expected");
    Require(echoed != nullptr && echoed->head == text, "number-expected does not echo the text");
  }
  try {
    TKQstructure::ToBoolean(text);
  } catch (const TKQstructure::Error& e) {
    CheckError(e, "type-error");
  }
}

void CheckTokens(const char* begin, const char* end, const char* specials) {
  const char* cursor = begin;
  for (;;) {
    const char* before = cursor;
    const std::string token = TKQstructure::NextToken(cursor, specials);
    Require(cursor >= before && cursor <= end, "NextToken moved the cursor out of the text");
    if (token.empty()) {
      Require(cursor == end, "empty token before the end of the text");
      return;
    }
    Require(cursor > before, "NextToken returned a token without moving");
    for (const char c : token) {
      Require(!IsSeparator(static_cast<unsigned char>(c)), "separator inside a token");
    }
  }
}

// What ParseMessage accepted: its invariants, its print, the print read back,
// copies and removal.
void CheckAccepted(const TKQstructure& message) {
  Require(CheckTree(message) <= TKQstructure::kMaxNesting, "nesting beyond the limit");

  const std::string printed = Printed(message);
  Require(Printed(message, true) == printed + "\n", "PrintLine is not Print and a line end");
  const char* cursor = printed.c_str();
  std::unique_ptr<TKQstructure> reread;
  try {
    reread.reset(TKQstructure::ParseMessage(cursor));
  } catch (const TKQstructure::Error&) {
    Fail("the printed form of an accepted message does not read back");
  }
  Require(Printed(*reread) == printed, "the printed form reads back differently");

  TKQstructure copy(message);
  Require(Printed(copy) == printed, "a copy prints differently");
  TKQstructure assigned;
  assigned = message;
  Require(Printed(assigned) == printed, "an assigned structure prints differently");
  if (copy.count > 0) {
    // Assigning from one of its own values must not read freed pairs.
    const std::string inner = Printed(*copy.pairs[0].value);
    copy = *copy.pairs[0].value;
    Require(Printed(copy) == inner, "assigning from an own value went wrong");
  }
  for (int left = assigned.count; left > 0; --left) {
    assigned.Remove(assigned.pairs[0].keyword.c_str());
    Require(assigned.count == left - 1, "Remove did not drop one pair");
  }

  // A few words are enough: every throw costs a sanitizer's sweep of the
  // stack, and thousands of them would make a large message look slow.
  std::vector<const std::string*> words;
  CollectWords(message, words);
  for (std::size_t i = 0; i < words.size() && i < 16; ++i) CheckConversions(words[i]->c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that reading past the terminating zero is caught.
  std::unique_ptr<char[]> buffer(new char[size + 1]);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  buffer[size] = '\0';
  const char* const begin = buffer.get();
  const char* const end = begin + std::strlen(begin);

  CheckTokens(begin, end, "():");
  CheckTokens(begin, end, nullptr);
  CheckConversions(begin);

  const char* cursor = begin;
  try {
    std::unique_ptr<TKQstructure> message(TKQstructure::ParseMessage(cursor));
    Require(cursor == end, "ParseMessage accepted text before the end");
    CheckAccepted(*message);
  } catch (const TKQstructure::Error& e) {
    CheckError(e, "invalid-message");
    Require(cursor >= begin && cursor <= end, "ParseMessage left the cursor out of the text");
  }

  // Structures one after another, as a caller reading a stream of them would.
  cursor = begin;
  for (;;) {
    const char* before = cursor;
    try {
      std::unique_ptr<TKQstructure> s(TKQstructure::ParseStructure(cursor));
      Require(s != nullptr, "ParseStructure returned nothing");
      Require(cursor > before && cursor <= end, "ParseStructure did not move forward");
    } catch (const TKQstructure::Error& e) {
      CheckError(e, "invalid-message");
      Require(cursor >= before && cursor <= end, "ParseStructure left the cursor out of the text");
      break;
    }
  }
  return 0;
}

#ifndef TESSEL_KQMESSAGE_KQML_H
#define TESSEL_KQMESSAGE_KQML_H

#include <memory>
#include <string>

// A KQML-style message: a head word followed by ordered keyword/value pairs,
// every value a structure again. A structure without pairs stands for a plain
// word. A structure owns its head, its keywords and every value below it.
//
// Keywords compare without regard to case (tessel::strcasecmp) and are looked
// up from the newest pair backwards; a keyword keeps the case with which it was
// first stored, and no two pairs share a keyword.
//
// Copying, printing and destroying recurse once per level of nesting. The
// reader caps nesting (kMaxNesting), so this matters only for structures
// built by hand.
class TKQstructure {
 public:
  struct TPair {
    std::string keyword;
    std::unique_ptr<TKQstructure> value;  // never empty once stored
  };

  std::string head;
  std::unique_ptr<TPair[]> pairs;  // `capacity` slots, the first `count` in use
  int capacity = 0;
  int count = 0;

  // Head "unknown", room for 16 pairs.
  TKQstructure();
  // Head a copy of the text, room for 16 pairs.
  explicit TKQstructure(const char* text);
  // Deep copies. A copy has room for exactly the source's pairs (none for an
  // empty source); its first insertion then grows it.
  TKQstructure(const TKQstructure& other);
  TKQstructure& operator=(const TKQstructure& other);
  ~TKQstructure();

  // Takes over `newval` (asserts "newval != NULL"). An existing keyword keeps
  // its position and gets the new value; a new one is appended, the array
  // doubling (to at least 16) when full.
  void SetValue(const char* keyword, TKQstructure* newval);
  void SetString(const char* keyword, const char* text);
  void SetInteger(const char* keyword, long value);  // "%ld"
  void SetReal(const char* keyword, double value);   // "%f"
  void SetBoolean(const char* keyword, bool value);  // "true" / "false"

  // The value under `keyword`, or nullptr; the structure keeps ownership.
  TKQstructure* Find(const char* keyword) const;
  // As Find, for a keyword known to be present: a missing one asserts ("0").
  TKQstructure* Get(const char* keyword) const;
  // Releases the first matching pair and moves the last pair into its place,
  // so the order of the others changes; a missing keyword does nothing.
  void Remove(const char* keyword);

  // What the reader, the strict lookups and the conversions throw. `error`
  // describes the fault as «(error :type ...)» with the pairs listed at each
  // thrower; the catcher may take it over. Copies are deep.
  class Error {
   public:
    explicit Error(TKQstructure* takenOver);  // takes over, may be null
    Error(const Error& other);
    Error& operator=(const Error& other);
    Error(Error&&) noexcept = default;
    Error& operator=(Error&&) noexcept = default;
    ~Error() = default;

    std::unique_ptr<TKQstructure> error;
  };

  // Text form: a structure without pairs is its head alone; one with pairs is
  // «(head :keyword value ...)», values written by the same rule. Nothing is
  // quoted, so only words free of blanks and of "(", ")", ":" read back.
  // Print writes to standard output with no line end; PrintLine adds a line
  // end and flushes.
  void Print() const;
  void PrintLine() const;

  // Reading advances `cursor`, which points into a zero-terminated text, past
  // what was consumed. Separators are all bytes outside "!" .. "~".
  //
  // The next token: empty at the end of the text, a single character of
  // `specials` (null means none), or a word of printable characters outside
  // `specials`. A ":" after a word's first character belongs to the word
  // even when ":" is special.
  static std::string NextToken(const char*& cursor, const char* specials);
  // One structure, a word or a parenthesised list, owned by the caller; the
  // cursor stops right after it. Malformed text throws Error carrying
  // «(error :type invalid-message)», with the cursor after the token that
  // gave it away; where a word was required, "special character unexpected"
  // also goes to standard error. Lists nest at most kMaxNesting deep; one
  // more throws «(error :type invalid-message :nesting-limit 1000)», so every
  // structure read is safe to print, copy and destroy. A list holds at most
  // kMaxPairs distinct keywords; one more throws
  // «(error :type invalid-message :pair-limit 256)», because storing a pair
  // scans the pairs before it and longer lists would make reading quadratic.
  static TKQstructure* ParseStructure(const char*& cursor);
  // As ParseStructure, and the structure must be followed by separators only;
  // anything else throws as malformed text.
  static TKQstructure* ParseMessage(const char*& cursor);
  // argv[1] .. argv[argc - 1], each followed by one blank; empty when none.
  static std::string JoinArguments(int argc, const char* const* argv);

  static constexpr int kMaxNesting = 1000;
  static constexpr int kMaxPairs = 256;

  // As Find, but a missing keyword throws Error
  // «(error :type invalid-message :expected <keyword>)».
  TKQstructure* GetRequired(const char* keyword) const;
  // Returns when `keyword` is present and `expected` is empty (or null) or
  // equals the value's head under strcasecmp. A missing keyword throws as
  // GetRequired; another value throws
  // «(error :type invalid-message :tag <keyword> :expected-value <expected>)».
  void Expect(const char* keyword, const char* expected) const;

  // The conversions read a text as "%ld" / "%lf" do: leading white space is
  // skipped and whatever follows the number is ignored («12abc» is 12). A
  // number out of the type's range counts as nothing read.
  //
  // "TRUE" / "FALSE" in any case, else throws
  // «(error :type type-error :expected boolean)».
  static bool ToBoolean(const char* text);
  // Throws «(error :type invalid-message :integer-expected <text>)».
  static long ToInteger(const char* text);
  // Throws «(error :type invalid-message :number-expected <text>)».
  static double ToReal(const char* text);
  // For texts known to hold a number: a failed read asserts ("err == 1").
  static long ScanInteger(const char* text);
  static double ScanReal(const char* text);

 private:
  void CopyPairsFrom(const TKQstructure& other);
};

// A new structure «(error :type <type>)», owned by the caller.
TKQstructure* MakeError(const char* type);

#endif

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

 private:
  void CopyPairsFrom(const TKQstructure& other);
};

// A new structure «(error :type <type>)», owned by the caller.
TKQstructure* MakeError(const char* type);

#endif

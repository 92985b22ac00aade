#ifndef TESSEL_MAP_EXCEPTION_H
#define TESSEL_MAP_EXCEPTION_H

#include <memory>
#include <optional>
#include <string>

#include "KQML.h"

// The record the data table throws for a row or column it does not have.
// Every text may be absent; the record owns private copies of its texts and
// takes over the message structure handed to it. Copies are deep and moves
// hand everything over, so each text and structure is released exactly once.
class TException {
 public:
  std::optional<std::string> message;    // what went wrong: "Invalid Data Row"
  std::optional<std::string> category;   // the kind of fault: "Bad Parameter"
  std::unique_ptr<TKQstructure> details; // structured description, may be absent
  std::optional<std::string> location;   // "Data::SetRow"

  TException() = default;
  // `category` may be null, and then stays absent.
  explicit TException(const char* msg, const char* cat = nullptr);
  // Takes over `det`, which may be null. Every thrower in the system uses this form.
  TException(const char* msg, const char* cat, const char* loc, TKQstructure* det = nullptr);

  TException(const TException& other);
  TException& operator=(const TException& other);
  TException(TException&&) noexcept = default;
  TException& operator=(TException&&) noexcept = default;
  ~TException() = default;
};

#endif

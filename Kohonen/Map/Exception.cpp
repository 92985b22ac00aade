/*
 * Builds and copies the exception record: both constructors turn C strings into owned optional
 * texts through CopyText, while copy construction and assignment clone the structure through
 * CopyDetails, because a unique_ptr cannot be copied.
 */
#include "Exception.h"

namespace {

std::optional<std::string> CopyText(const char* text) {
  // A std::string must not be built from null, so null becomes an absent text; "" stays present
  // but empty.
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::unique_ptr<TKQstructure> CopyDetails(const std::unique_ptr<TKQstructure>& details) {
  return details ? std::make_unique<TKQstructure>(*details) : nullptr;
}

}  // namespace

TException::TException(const char* msg, const char* cat)
    : message(CopyText(msg)), category(CopyText(cat)) {}

TException::TException(const char* msg, const char* cat, const char* loc, TKQstructure* det)
    : message(CopyText(msg)), category(CopyText(cat)), details(det), location(CopyText(loc)) {}

TException::TException(const TException& other)
    : message(other.message),
      category(other.category),
      details(CopyDetails(other.details)),
      location(other.location) {}

TException& TException::operator=(const TException& other) {
  if (this != &other) {
    message = other.message;
    category = other.category;
    details = CopyDetails(other.details);
    location = other.location;
  }
  return *this;
}

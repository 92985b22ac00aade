/*
 * Carries one fault as an exception: the message goes to std::runtime_error, the place beside it.
 */
#include <tessel/Error.h>

#include <utility>

namespace tessel {

Error::Error(const std::string& message, std::string file, long long line, long long column,
             long long row)
    : std::runtime_error(message), file_(std::move(file)), line_(line), column_(column), row_(row) {}

}  // namespace tessel

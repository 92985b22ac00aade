/*
 * Checks what a caller of the API passes before the array operations get it: sizes must fit an
 * int, and a thread request becomes a definite count. Bad input ends in an Error that quotes the
 * numbers or setting at fault.
 */
#include "Bridge.h"

#include <climits>
#include <cstdlib>

#include "ThreadCount.h"

namespace tessel {

TRowBlock BlockOf(const Rows& rows) {
  if (rows.rows > static_cast<std::size_t>(INT_MAX))
    throw Error("rows holds " + std::to_string(rows.rows) + " rows; at most " +
                std::to_string(INT_MAX) + " are taken");
  if (rows.inputs > static_cast<std::size_t>(INT_MAX))
    throw Error("rows holds " + std::to_string(rows.inputs) + " inputs; at most " +
                std::to_string(INT_MAX) + " are taken");
  // Null is accepted when either count is zero, as there is then nothing to read.
  if (rows.values == nullptr && rows.rows > 0 && rows.inputs > 0)
    throw Error("rows holds no values for its " + std::to_string(rows.rows) + " rows");
  TRowBlock block;
  block.values = rows.values;
  block.rows = static_cast<int>(rows.rows);
  block.inputs = static_cast<int>(rows.inputs);
  block.name = "rows";  // the argument's name in the API
  return block;
}

int ThreadsOf(int threads) {
  if (threads < 0 || threads > kMaxThreads)
    throw Error("threads must be from 0 (the default) to " + std::to_string(kMaxThreads) +
                ", not " + std::to_string(threads));
  if (threads > 0) return threads;
  int given = 1;
  // Reached only for a request of 0. The variable is read here just to quote it in the message.
  if (!DefaultThreads(given)) {
    const char* setting = std::getenv("TESSEL_THREADS");
    throw Error("TESSEL_THREADS must be a positive whole number, not \"" +
                std::string(setting != nullptr ? setting : "") + "\"");
  }
  return given;
}

}  // namespace tessel

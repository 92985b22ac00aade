#ifndef TESSEL_COMMON_STOPCHECK_H
#define TESSEL_COMMON_STOPCHECK_H

#include <functional>

// A way for the caller of long work (training, mapping many rows) to stop it
// part way: the work calls the check on the caller's own thread between
// pieces of a bounded size (a chunk of rows, a group of online steps), never
// from a helper thread and never in the middle of a piece, and the check
// stops the work by throwing. The work then unwinds as for any other
// exception: nothing it was to deliver (a trained map, a table, a file) is
// delivered, and what it was handed is left as it was.
//
// The check decides how often it does anything costly (a caller that asks
// its interpreter about signals does so every tenth of a second or so, not
// at every call); an empty check is never called, so work without one runs
// exactly as before. A check never changes what the work computes: the
// pieces are the ones the work would run anyway, or, where a caller with a
// check needs smaller ones, pieces whose results do not depend on their size.
using TStopCheck = std::function<void()>;

// What a check throws when it has no exception of its own to throw: the work
// was stopped at the caller's request.
struct TWorkStopped {};

#endif

/*
 * Gives three unsupported arc iterator operations bodies that assert.
 */
#include "ArcIterators.h"

#include "Assertion.h"

void TArcsIterator::Unsupported1() { TS_ASSERT(false); }

void TArcsIterator::Unsupported2() { TS_ASSERT(false); }

void TArcsIterator::Unsupported3() { TS_ASSERT(false); }

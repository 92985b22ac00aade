#ifndef TESSEL_COMMON_DECIMALFORMAT_H
#define TESSEL_COMMON_DECIMALFORMAT_H

// Numbers as the files write them: printf's "%.15g", byte for byte, but
// without printf's cost, since a big data set file is mostly such numbers.

// Writes `value` as "%.15g" would in the "C" locale into [at, end) and
// returns the end of the text; nothing is terminated. `end - at` must be at
// least 32, which every value fits.
char* FormatG15(char* at, char* end, double value);

#endif

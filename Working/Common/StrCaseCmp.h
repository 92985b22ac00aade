#ifndef TESSEL_COMMON_STRCASECMP_H
#define TESSEL_COMMON_STRCASECMP_H

namespace tessel {

// Case-insensitive comparison of two zero-terminated texts, used for every
// keyword, block name, type name and activation function name (never for
// label texts, which compare exactly). Both texts are upper-cased and then
// compared byte by byte as unsigned characters; the result is -1, 0 or 1.
//
// This is not the C library's strcasecmp: that one lower-cases, so the two
// order the bytes between 'Z' and 'a' ("[" .. "`") differently. The C library
// declares ::strcasecmp in most translation units, so callers outside this
// namespace bring this one in with a block-scope `using tessel::strcasecmp;`
// and call it unqualified, which keeps the printed text of an assertion such
// as `strcasecmp(p,pp->name)!=0` exactly as written.
int strcasecmp(const char* s1, const char* s2);

}  // namespace tessel

#endif

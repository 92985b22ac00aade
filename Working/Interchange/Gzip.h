#ifndef TESSEL_INTERCHANGE_GZIP_H
#define TESSEL_INTERCHANGE_GZIP_H

// gzip data, as SOM_PAK and every shell pipeline write it: told apart by its
// first two bytes (1f 8b), never by a name, and decompressed with zlib.

#include <cstddef>
#include <cstdint>
#include <functional>

// True when `head` (the first `size` bytes of an input) starts a gzip member.
bool IsGzip(const unsigned char* head, std::size_t size);

// The most one input may decompress to, 64 GiB: far beyond any table a map
// is trained on, and a stop for a "zip bomb" long before a disk fills.
constexpr std::uint64_t kGunzipLimit = std::uint64_t{64} << 30;

// Fills up to `size` bytes and returns how many; 0 at the end. May throw.
using TByteSource = std::function<std::size_t(unsigned char* bytes, std::size_t size)>;
// Takes `size` decompressed bytes. May throw; the throw passes through.
using TByteSink = std::function<void(const unsigned char* bytes, std::size_t size)>;

// Decompresses `from`, one gzip member after another as gunzip does, into
// `to`, and returns the number of bytes written. Throws TInterchangeError
// (message only): "not a complete gzip file" when the input ends inside a
// member, zlib's reason ("incorrect data check", "invalid block type", ...)
// for damaged data, and "it decompresses to more than LIMIT" once more than
// `limit` bytes come out, before they are handed to `to`.
std::uint64_t Gunzip(const TByteSource& from, const TByteSink& to, std::uint64_t limit = kGunzipLimit);

#endif

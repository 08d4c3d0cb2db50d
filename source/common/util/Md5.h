#pragma once

// MD5 digests (RFC 1321) with a C-style interface.
//
// The size of the caller's output buffer chooses the form of the result:
//   below 16      -> -1, buffer untouched
//   16 to 31      -> 16, the 16 raw digest bytes
//   32 or more    -> 32, 32 lower-case hexadecimal digits and a terminating
//                    zero (the buffer must hold 33 bytes)
//
// MD5 is good for spotting accidental corruption only, never for secrets.

// Digest of the file at the UTF-8 path. -1, buffer untouched, when the file
// cannot be opened or read to its end (no digest of a partial read).
int md5OfFile(const char* path, char* out, int outSize);

// Digest of length bytes of data. -1 for a negative length or null data
// with a positive length.
int md5OfString(const char* data, int length, char* out, int outSize);

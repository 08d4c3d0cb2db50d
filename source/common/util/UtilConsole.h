#pragma once

// Console lines of the util library.
//
// A util operation that fails prints one line to the standard output of the
// process (never to the named loggers):
//
//     AS ERROR [H 123] : "open /x/y failed"
//
// "AS", a blank, a five-character level word ("ERROR", "INFO ", "DEBUG"),
// " [H ", the source line that prints, "] : " and the message between double
// quotes. Other non-Qt module code may print its own lines the same way
// through the macros below.

namespace util {

// Prints one console line; format and the arguments follow printf.
void consoleLine(const char* level, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace util

#define UTIL_CONSOLE_ERROR(...) ::util::consoleLine("ERROR", __LINE__, __VA_ARGS__)
#define UTIL_CONSOLE_INFO(...) ::util::consoleLine("INFO ", __LINE__, __VA_ARGS__)
#define UTIL_CONSOLE_DEBUG(...) ::util::consoleLine("DEBUG", __LINE__, __VA_ARGS__)

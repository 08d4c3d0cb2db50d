#include "UtilConsole.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace util {

void consoleLine(const char* level, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> message(needed > 0 ? static_cast<std::size_t>(needed) + 1 : 1, '\0');
    if (needed > 0) {
        std::vsnprintf(message.data(), message.size(), format, args);
    }
    va_end(args);
    // One call per line, so that lines of several threads do not interleave.
    std::printf("AS %s [H %d] : \"%s\"\n", level, line, message.data());
    std::fflush(stdout);
}

} // namespace util

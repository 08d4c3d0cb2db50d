/*
 * Draws random 32-bit values and turns them into verify codes; the source is passed in, so a
 * caller can substitute another when getrandom fails.
 */
#include "FileTransServerCode.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

bool fileTransRandom32(std::uint32_t& value)
{
    for (;;) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) {
            return true;
        }
        // An interrupted or short read falls through and draws the whole value again.
        if (got < 0 && errno != EINTR) {
            return false;
        }
    }
}

std::string fileTransVerifyCode(const std::function<bool(std::uint32_t&)>& draw)
{
    // The largest multiple of 10,000 that fits 32 bits.
    constexpr std::uint32_t limit = 4294960000u;
    std::uint32_t value = 0;
    do {
        if (!draw(value)) {
            return std::string();
        }
    } while (value >= limit);
    char text[8];
    // A draw of 70042 gives "0042".
    std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(value % 10000u));
    return text;
}

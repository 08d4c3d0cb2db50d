#pragma once

#include <cstdint>

namespace nl {

// Result codes of the share module: 0 is success, failures carry the
// module number 0x308 in their high 16 bits, -1 is a protocol version other
// than 1 and 2.
enum NaloFShareResult : std::int32_t {
    NaloFShareOk = 0,
    NaloFShareUnknownVersion = -1,
    NaloFShareListenFailed = 0x3080002,       // version 1 cannot listen (thread or port)
    NaloFShareVersion2StartFailed = 0x3080004, // the version 2 server does not start
    NaloFShareNoCallback = 0x3080005,          // the notice callback is null
    NaloFShareRootMissing = 0x3080006,         // the root folder does not exist
    NaloFShareStartFailed = 0x3080009,         // discovery, or version 1's save thread, does not start
};

constexpr bool isNaloFShareFailure(std::int32_t code)
{
    return (static_cast<std::uint32_t>(code) >> 16) == 0x308u;
}

} // namespace nl

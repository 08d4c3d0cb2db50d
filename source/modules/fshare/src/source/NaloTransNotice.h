#pragma once

#include "NaloFShareVersion.h"

#include <cstdint>
#include <string>

namespace nl {

// What a file server tells its owner about a transfer. A new notice has
// version 1, every number 0 and an empty path; the sender sets what its
// notice uses (type: NaloTransNoticeType).
struct NaloTransNotice
{
    std::uint32_t fileNum = 0;     // files of the transfer as the peer announced them
    std::uint32_t curSize = 0;     // transferred so far, KiB
    double donePercent = 0.0;      // transferred / total, from 0 to 1
    std::int32_t type = 0;         // NaloTransNoticeType
    std::string path;              // the file concerned, as the peer named it
    std::uint32_t totalSize = 0;   // total of the transfer or file, KiB
    std::int32_t version = NaloFShareVersion1;

    // Bytes as KiB (shifted right by 10), cut to 32 bits.
    static constexpr std::uint32_t toKiB(std::uint64_t bytes)
    {
        return static_cast<std::uint32_t>(bytes >> 10);
    }

    // done / total between 0 and 1; 0 for a total of 0 (no transfer yet),
    // 1 when done passes total.
    static constexpr double fraction(std::uint64_t done, std::uint64_t total)
    {
        if (total == 0) {
            return 0.0;
        }
        if (done >= total) {
            return 1.0;
        }
        return static_cast<double>(done) / static_cast<double>(total);
    }
};

} // namespace nl

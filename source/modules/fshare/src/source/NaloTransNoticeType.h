#pragma once

#include <cstdint>

namespace nl {

// What a transfer notice reports (`NaloTransNotice::type`).
enum NaloTransNoticeType : std::int32_t {
    NaloTransBegin = 0,     // a peer connected or started sending
    NaloTransProgress = 1,  // progress
    NaloTransFinished = 2,  // the transfer finished
    NaloTransCancelled = 3, // the peer cancelled the transfer
    NaloTransFailed = 4,    // connection lost or transfer failed
};

} // namespace nl

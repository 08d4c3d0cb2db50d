/*
 * Turns a result code into a fixed English phrase through one switch, for log lines such as the
 * refused connection in SimCamera::connect.
 */
#include "KxError.h"

namespace kx {

const char* errorText(std::int32_t code)
{
    switch (code) {
    case ErrorCode::Ok: return "success";
    case ErrorCode::Failed: return "failed";
    case ErrorCode::InvalidArgument: return "invalid argument";
    case ErrorCode::DeviceLost: return "device lost";
    case ErrorCode::Timeout: return "time-out";
    case ErrorCode::NotConnected: return "not connected";
    case ErrorCode::AccessDenied: return "access denied";
    case ErrorCode::Busy: return "device busy";
    case ErrorCode::NotSupported: return "not supported";
    case ErrorCode::NotFound: return "not found";
    case ErrorCode::StreamState: return "wrong stream state";
    case ErrorCode::IoError: return "input/output error";
    case ErrorCode::BufferTooSmall: return "buffer too small";
    case ErrorCode::ConnectRefused: return "connection refused";
    case ErrorCode::RecoveryMode: return "device in recovery mode";
    case ErrorCode::StreamError: return "stream error";
    // Takes codes outside 0 to 15, for instance 99 or -1, so a caller can format the result
    // without a null check. A code added to the header needs its own case above, or it ends here.
    default: return "unknown error";
    }
}

} // namespace kx

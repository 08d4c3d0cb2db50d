#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Limits of the version 1 file server, in one place. A server takes the
// limits in force when it starts; tests shrink them (a short heartbeat, a
// small part size) before starting one.
struct HttpFileServerLimits
{
    // Silence after the last heartbeat of a session that counts as a lost
    // connection.
    std::chrono::milliseconds heartbeatTimeout{15000};
    // Bytes of one part of a file (a larger body is answered 413).
    std::uint64_t maxPartBytes = 64ull * 1024 * 1024;
    // Parts of one file ("partnum").
    std::int32_t maxPartCount = 65536;
    // Files whose parts are still arriving.
    std::size_t maxPendingFiles = 1024;
    // Bytes of a folder list body.
    std::size_t maxFolderListBytes = 1024 * 1024;
    // Wrong verify codes from one address, and from all addresses together,
    // after which the code opens nothing until it is replaced.
    unsigned maxWrongCodesPerPeer = 5;
    unsigned maxWrongCodesInAll = 20;
    // Progress notices waiting for delivery beyond which new ones are
    // dropped.
    std::size_t maxQueuedProgressNotices = 256;
    // Folder below which each server makes its private folder for parts
    // that wait for the rest of their file; empty: the system's temporary
    // folder.
    std::string stagingParent;

    static HttpFileServerLimits current();
    static void overrideWith(const HttpFileServerLimits& limits);
    static void reset();
};

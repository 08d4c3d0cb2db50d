#pragma once

#include "NaloTransNoticeCallback.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The receive server of share protocol version 2: one HTTPS upload server
// (FileServer) whose only account is the pairing verify code, the peer's
// progress reports turned into transfer notices, and a heartbeat watchdog.
// At most one runs in the process; all operations are static and may be
// called from any thread, also from inside the notice callback.
//
// Notices reach the callback on one delivery thread of the server, in the
// order they arose, with a null context. The begin notice is delivered
// before the report that caused it is answered.
class HttpFileServer2
{
public:
    // Starts the server on port (a free port when that one is taken).
    // 0 when it listens, also when it already ran (the running server
    // keeps its folder, code and callback); 0x3080004 when it could not
    // start, with nothing left listening.
    static int start(const std::string& rootDir, const std::string& verifyCode, int port,
                     nl::NaloTransNoticeCallback callback);
    // Stops the server: after it returns the port refuses and the token is
    // dead. Keeps serving 3 s first when a transfer began and did not
    // succeed. Called from inside the notice callback, it hands the work to
    // a stopper thread and returns at once.
    static void stop();
    // Replaces the account by the new code; the logged-in peer's token dies.
    static void setVerifyCode(const std::string& code);
    // The bound port; 0 when the server does not run.
    static int getPort();
    // The install's certificate (PEM) that peers trust, e.g. curl --cacert.
    static std::string certificatePath();

    // The upload server's callbacks (run on its request threads).
    static bool onFileWritten(std::uint64_t position, std::uint64_t total, const std::string& file);
    static bool onTransProgress(std::uint64_t current, std::uint64_t total, const std::string& path, int finish,
                                int error);
    static void onHeartbeat();

    // The watchdog's clock (seconds since 1970) and the time between its
    // checks; tests replace them before start.
    static void setClock(std::function<std::int64_t()> now, std::chrono::milliseconds checkInterval);
    static void resetClock();

    struct Instance;
};

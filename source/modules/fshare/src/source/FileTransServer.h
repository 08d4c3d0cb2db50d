#pragma once

#include "NaloTransNoticeCallback.h"

#include <string>

// The share facade: starts, stops and re-keys the two file servers through
// which a peer uploads a project (version 1: HttpFileServer, plain HTTP;
// version 2: HttpFileServer2, HTTPS), reports their ports and makes the
// verify code that pairs a peer with this computer. Its one caller is the
// pairing dialog, on its GUI thread, in this order: stop, stop discovery,
// createVerifyCode, start(1, projects folder), start(2, its "download"
// subfolder), getPort(2), NaloDiscoverServer::start, getNetList.
//
// Notices reach the caller's callback on the servers' own threads. Inside
// the callback stopServer and stop only queue the stop and return at once
// (the stop runs on a stopper thread), so a callback that stops the other
// version when a transfer begins never waits for a server that may be
// waiting for a callback itself. Called anywhere else, the operations first
// wait for the stops queued so far, then act.
class FileTransServer
{
public:
    // Version 1: HttpFileServer::init; version 2: HttpFileServer2::start on
    // the preferred version 2 port (a free one when it is taken), the
    // callback getting a null context. A server that runs already keeps
    // its first folder, code and callback and the result is 0. Other
    // versions: -1, nothing started.
    static int start(int version, const std::string& rootDir, const std::string& verifyCode,
                     nl::NaloTransNoticeCallback callback, void* context);
    // Stops one version's server (nothing for other versions or a server
    // that does not run). Always 0.
    static int stopServer(int version);
    // Stops version 1, then version 2. Always 0.
    static int stop();
    // Version 1: its port (9706 unless overridden); version 2: the port
    // the running server listens on, 0 when it does not run; others 0.
    static int getPort(int version);
    // Gives both running servers the new code; a server that does not run
    // ignores it.
    static void setVerifyCode(const std::string& verifyCode);
    // A new code: 4 digits from the system's random source, every code
    // equally likely, leading zeros kept.
    static std::string createVerifyCode();
};

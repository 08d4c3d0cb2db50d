#pragma once

#include "PairingNotices.h"

#include <QMutex>

#include <functional>

namespace nl {
struct NaloTransNotice;
}

// The one way transfer notices reach the pairing dialog. The file servers
// call transNoticeCallback on their own threads, several at once; the gate
// drops notices that nobody waits for (no dialog open), stale ones (after a
// code refresh, until the next begin notice) and those of the version that
// is not active, and hands the rest to the dialog's forward function (which
// posts them to the GUI thread). The first accepted notice fixes the active
// version; its begin notice stops the other version's file server.
//
// The lock guards the gate's state only. Server stops go to the stopper
// after the lock is released, and no caller may hold the lock while it
// stops a server or waits for anything: a server thread waiting in the
// callback would otherwise wait for a stop that waits for it.
class PairingNoticeGate
{
public:
    using Forward = std::function<void(const pairing::Notice&)>;
    using Stopper = std::function<void(int version)>;

    // The process-wide gate the servers' callback uses.
    static PairingNoticeGate& instance();
    // The file servers' callback (context unused): instance().deliver.
    static void transNoticeCallback(const nl::NaloTransNotice& notice, void* context);

    // The default stopper is FileTransServer::stopServer.
    PairingNoticeGate();

    // A dialog opens: notices go to forward from now on; no active version,
    // no refreshed code.
    void open(Forward forward);
    // The dialog goes: once this returns no notice is forwarded any more
    // and none is being forwarded.
    void close();
    bool isOpen() const;
    // A new code or new servers: any version may be the active one again.
    void rearm();
    // The user asked for a new code: notices of the earlier transfer are
    // dropped until a begin notice arrives.
    void markCodeRefreshed();
    bool codeRefreshed() const;
    // 1 or 2, or 3 while no notice has been accepted.
    int activeVersion() const;
    void setStopper(Stopper stopper);

    // What deliver did with one notice.
    struct Outcome
    {
        bool forwarded = false;
        int stoppedVersion = 0;  // the server handed to the stopper, 0 none
    };
    Outcome deliver(const nl::NaloTransNotice& notice);

    static constexpr int kNoVersion = 3;

private:
    mutable QMutex m_mutex;
    Forward m_forward;
    Stopper m_stopper;
    int m_activeVersion = kNoVersion;
    bool m_codeRefreshed = false;
};

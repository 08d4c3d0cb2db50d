/*
 * Filters the file servers' transfer notices under one mutex and hands the accepted ones,
 * converted to pairing::Notice, to a single forward function. open, rearm and markCodeRefreshed
 * set the two pieces of state that deliver tests, the active version and the refreshed mark. The
 * forward function runs while the lock is held, the stopper after it is released.
 */
#include "PairingNoticeGate.h"

#include "FileTransServer.h"
#include "LogRecord.h"
#include "NaloTransNotice.h"

#include <QMutexLocker>

PairingNoticeGate& PairingNoticeGate::instance()
{
    static PairingNoticeGate gate;
    return gate;
}

void PairingNoticeGate::transNoticeCallback(const nl::NaloTransNotice& notice, void* /*context*/)
{
    instance().deliver(notice);
}

PairingNoticeGate::PairingNoticeGate() : m_stopper([](int version) { FileTransServer::stopServer(version); }) {}

void PairingNoticeGate::open(Forward forward)
{
    QMutexLocker lock(&m_mutex);
    m_forward = std::move(forward);
    m_activeVersion = kNoVersion;
    m_codeRefreshed = false;
}

void PairingNoticeGate::close()
{
    // forward runs under this mutex, so taking it here waits for a delivery in progress. For the
    // same reason a forward function must not call back into the gate: the mutex is not recursive.
    QMutexLocker lock(&m_mutex);
    m_forward = nullptr;
}

bool PairingNoticeGate::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<bool>(m_forward);
}

void PairingNoticeGate::rearm()
{
    QMutexLocker lock(&m_mutex);
    m_activeVersion = kNoVersion;
}

void PairingNoticeGate::markCodeRefreshed()
{
    QMutexLocker lock(&m_mutex);
    m_codeRefreshed = true;
}

bool PairingNoticeGate::codeRefreshed() const
{
    QMutexLocker lock(&m_mutex);
    return m_codeRefreshed;
}

int PairingNoticeGate::activeVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_activeVersion;
}

void PairingNoticeGate::setStopper(Stopper stopper)
{
    QMutexLocker lock(&m_mutex);
    m_stopper = std::move(stopper);
}

PairingNoticeGate::Outcome PairingNoticeGate::deliver(const nl::NaloTransNotice& notice)
{
    Outcome outcome;
    Stopper stopper;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_forward) {
            return outcome;
        }
        const bool begin = notice.type == pairing::NoticeBegin;
        if (m_codeRefreshed && !begin) {
            return outcome;
        }
        // With version 2 active a version 1 notice ends here; while the value is kNoVersion either
        // version may pass.
        if (m_activeVersion != kNoVersion && m_activeVersion != notice.version) {
            return outcome;
        }
        // Tested before the assignment below, so a foreign number never becomes the active version
        // and locks out 1 and 2.
        if (notice.version != 1 && notice.version != 2) {
            return outcome;
        }
        m_activeVersion = notice.version;
        if (begin) {
            // The begin notice of the transfer that follows the new code.
            m_codeRefreshed = false;
            outcome.stoppedVersion = notice.version == 1 ? 2 : 1;
            NL_INFO << "[phone import] begin transfer " << notice.version << ", stop server "
                    << outcome.stoppedVersion;
            // Copied under the lock because setStopper may replace the member while the copy is
            // being called.
            stopper = m_stopper;
        }
        pairing::Notice forwarded;
        forwarded.version = notice.version;
        forwarded.type = notice.type;
        forwarded.transSize = notice.curSize;
        forwarded.totalSize = notice.totalSize;
        forwarded.ratio = notice.donePercent;
        forwarded.path = QString::fromUtf8(notice.path.data(), static_cast<int>(notice.path.size()));
        m_forward(forwarded);
        outcome.forwarded = true;
    }
    if (stopper && outcome.stoppedVersion != 0) {
        stopper(outcome.stoppedVersion);
    }
    return outcome;
}

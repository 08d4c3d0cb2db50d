#pragma once

#include "UsageProperties.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <deque>
#include <mutex>

namespace nl::usage {

// Records usage events and sends them to a collecting service.
//
// Every tracked event becomes one record (event name, time, distinct id and
// the super properties merged with the event's own, the event's winning)
// that is staged in a file of its own, one JSON object per line, rewritten
// through a temporary file for every change. At most the staging limit of
// records is kept; beyond it the oldest are dropped. flush() posts every
// staged record as one JSON array to the endpoint and drops them once the
// service answers with a 2xx status; otherwise they stay for the next flush.
//
// Without an endpoint nothing is collected: track() stages nothing and
// flush() sends nothing. Records staged in an earlier run stay in the file.
//
// Thread-safe: tracking may run on one thread while another flushes. The
// POST runs on the thread that calls flush(), in a local event loop that
// ends after kPostTimeoutMs at the latest or when that thread is asked to
// quit; tracking is not held up while it runs. TLS peers are verified and
// redirects are not followed.
class UsageKit
{
public:
    static constexpr int kPostTimeoutMs = 30000;

    UsageKit() = default;
    ~UsageKit();
    UsageKit(const UsageKit&) = delete;
    UsageKit& operator=(const UsageKit&) = delete;

    // Sets the kit up: the staging file (its folder is made when missing;
    // records it holds are taken up again), the endpoint (an http or https
    // address; empty or anything else: nothing is sent), the distinct id,
    // whether that id is a login id, and the staging limit (at least 1).
    // False, leaving the kit unusable, for an empty, overlong (over 255
    // characters) or control-character id, or an empty staging path.
    bool init(const QString& stagingFile, const QString& endpoint, const QString& distinctId, bool isLoginId,
              int maxStagedRecords);

    // Properties sent with every event tracked afterwards; a name set again
    // takes the new value.
    void registerSuperProperties(const UsageProperties& properties);

    // Stages one event. False for an empty name, before init, or when the
    // staging file could not be written (the record is then kept in memory
    // for the next flush). True without an endpoint, where nothing is kept.
    bool track(const QString& event, const UsageProperties& properties);

    // Posts the staged records as one request. True when the service took
    // them (they are dropped) and when there was nothing to send or no
    // endpoint; false before init, when the request failed (the records
    // stay staged) or when the staging file could not be rewritten.
    bool flush();

    // Ends the kit's use: later calls do nothing until the next init.
    // Staged records stay in the file.
    void shutdown();

    // Records staged now (for the caller's information).
    int stagedCount() const;

private:
    struct Record
    {
        std::uint64_t sequence;
        QByteArray json;
    };

    void loadStaging();
    bool writeStaging() const;
    void dropBeyondLimit();
    static bool postRecords(const QUrl& endpoint, const QByteArray& body);

    mutable std::mutex m_mutex;  // every member below
    std::mutex m_sendMutex;      // one flush at a time
    bool m_ready = false;
    QString m_stagingFile;
    QUrl m_endpoint;
    QString m_distinctId;
    bool m_isLoginId = false;
    int m_limit = 200;
    UsageProperties m_superProperties;
    std::deque<Record> m_records;
    std::uint64_t m_nextSequence = 1;
};

} // namespace nl::usage

#pragma once

#include "UsageKit.h"

#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>

class QEvent;

// Usage data of the program: gives the installation an anonymous, lasting
// id (key "distinct_id" of "sasdk.ini" in the "config" folder of the per-user
// configuration folder), registers properties of the computer and the
// program, records events with properties through the usage kit (staged in
// "staging_file" beside it) and sends them on a thread of its own.
//
// The address to send to is the setting group "analytics": "endpoint" with
// "project=production" and "token" added to its query. Without an endpoint
// or a token nothing is collected or sent.
//
// The wrapper lives on its own thread from construction on: it never has a
// Qt parent; a parent given to the constructor deletes the wrapper when it
// is destroyed itself. Delete it on the thread that made it (its destructor
// waits for its own thread). track() runs on the caller's thread; flushes
// run on the wrapper's thread.
class AppTrack : public QObject
{
public:
    // The event that asks for a flush.
    static constexpr int kFlushEvent = 77;

    explicit AppTrack(QObject* parent = nullptr);
    ~AppTrack() override;

    // Records one event; the program's language and, with a connected
    // scanner, its model and connection are added to the properties. Values
    // of other types than bool, int, long long, double, text and text list
    // are left out. With flushNow a flush is asked for, once while one is
    // waiting.
    void track(const QString& event, const QMap<QString, QVariant>& properties, bool flushNow);
    void track(const QString& event, bool flushNow);

    // Sends what is staged; logs a failure.
    void flush();
    // Shuts the kit down; runs when the thread ends.
    void uninit();

    // The folder of the two files: "<AppConfigLocation>/config".
    static QString configFolder();

protected:
    bool event(QEvent* event) override;

private:
    void init();
    QString distinctId() const;
    static QString endpoint();
    static nl::usage::UsageProperties toProperties(const QMap<QString, QVariant>& map);
    static nl::usage::UsageProperties superProperties();

    std::atomic<bool> m_flushPending{false};
    QMutex m_flushMutex;
    QThread m_workerThread;
    nl::usage::UsageKit m_kit;
    QMetaObject::Connection m_parentGone;
};

#pragma once

// What the benchmarks that drive the user interface share: a per-user folder
// of their own and the GUI thread's longest stall.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QThread>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QPair>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace benchui {

// Points the XDG folders into home and writes the program's configuration
// there under the application's name: no running program is met, nothing of the user's is touched.
inline void useOwnUserFolders(const QTemporaryDir& home, const QString& applicationName, const QByteArray& configJson)
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, folder.toLocal8Bit());
    }
    const QString config = home.filePath(QStringLiteral("XDG_CONFIG_HOME/%1/config/naloscan.cfg"))
                               .arg(applicationName);
    QDir().mkpath(QFileInfo(config).absolutePath());
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(configJson);
    }
}

// The longest time between two turns of the GUI thread's event loop.
// With NALOSCAN_STALL_LOG=<ms> in the environment it also names, on stderr,
// every turn of at least that many milliseconds and the events of the GUI
// thread it handled that took 2 ms or more: each one's time, its type and its
// receiver's class and object name.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { turnEnded(); });
        bool ok = false;
        const int logMs = qEnvironmentVariableIntValue("NALOSCAN_STALL_LOG", &ok);
        if (ok && logMs > 0 && QCoreApplication::instance() != nullptr) {
            m_logMs = logMs;
            m_eventClock.start();
            QCoreApplication::instance()->installEventFilter(this);
        }
    }
    void start()
    {
        longestMs = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs = 0;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() == thread() && m_turn.size() < kMostEvents) {
            m_turn.push_back({m_eventClock.elapsed(), QByteArray::number(static_cast<int>(event->type())) + " to " +
                                                          receiver->metaObject()->className() + " \"" +
                                                          receiver->objectName().toUtf8() + "\""});
        }
        return false;
    }

private:
    static constexpr int kMostEvents = 2000;

    void turnEnded()
    {
        const qint64 turn = m_clock.restart();
        longestMs = std::max(longestMs, turn);
        if (m_logMs > 0 && turn >= m_logMs) {
            std::fprintf(stderr, "stall: %lld ms:", static_cast<long long>(turn));
            const qint64 now = m_eventClock.elapsed();
            for (int i = 0; i < m_turn.size(); ++i) {
                const qint64 took = (i + 1 < m_turn.size() ? m_turn[i + 1].first : now) - m_turn[i].first;
                if (took >= 2) {
                    std::fprintf(stderr, " [%lld %s]", static_cast<long long>(took), m_turn[i].second.constData());
                }
            }
            std::fprintf(stderr, "\n");
        }
        m_turn.clear();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_eventClock;
    qint64 m_logMs = 0;
    // The events of the turn under way: when each began, and what it was.
    QVector<QPair<qint64, QByteArray>> m_turn;
};

// The simulated scanners beside the program, copied with their full-field
// depth streams (formats 3 and 265 at 800 x 600, or at 640 x 400) offered at
// 640 x 400 and fps frames per second (fps 0: the description's own rate):
// the benchmarks measure scans at 640 x 400, a size the default scanner's
// series does not stream.
inline bool devicesAtScanSize(const QString& from, const QString& to, double fps)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target)) {
            return false;
        }
        if (QFileInfo(source).suffix() != QLatin1String("json") || QFileInfo(source).path() != from) {
            continue;
        }
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        QJsonObject device = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject streams = device.value(QStringLiteral("streams")).toObject();
        QJsonArray depth = streams.value(QStringLiteral("depth")).toArray();
        for (int i = 0; i < depth.size(); ++i) {
            QJsonObject s = depth.at(i).toObject();
            const int format = s.value(QStringLiteral("format")).toInt();
            const int width = s.value(QStringLiteral("width")).toInt();
            const int height = s.value(QStringLiteral("height")).toInt();
            if ((format == 3 || format == 265) && ((width == 800 && height == 600) || (width == 640 && height == 400))) {
                s.insert(QStringLiteral("width"), 640);
                s.insert(QStringLiteral("height"), 400);
                if (fps > 0) {
                    s.insert(QStringLiteral("fps"), fps);
                }
                depth.replace(i, s);
            }
        }
        streams.insert(QStringLiteral("depth"), depth);
        device.insert(QStringLiteral("streams"), streams);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        file.write(QJsonDocument(device).toJson());
    }
    return true;
}

} // namespace benchui

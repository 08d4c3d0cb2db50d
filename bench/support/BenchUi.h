#pragma once

// What the benchmarks that drive the user interface share: a per-user folder
// of their own and the GUI thread's longest stall.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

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
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { longestMs = std::max(longestMs, m_clock.restart()); });
    }
    void start()
    {
        longestMs = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace benchui

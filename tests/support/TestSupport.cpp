#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QWidget>

namespace nltest {

TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/naloscan-test-XXXXXX")) {}

std::string TempDir::fileStd(const std::string& name) const
{
    return file(QString::fromStdString(name)).toStdString();
}

ScopedTempFolder::ScopedTempFolder(const QString& folder) : m_old(qgetenv("TMPDIR"))
{
    QDir().mkpath(folder);
    qputenv("TMPDIR", folder.toLocal8Bit());
}

ScopedTempFolder::~ScopedTempFolder()
{
    if (m_old.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", m_old);
    }
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        // The wait often runs inside the delivery of a queued call (a body
        // started with QTimer::singleShot(0, ...), a slot). There the glib
        // event loop sends only events posted after that delivery began: one
        // queued before it, such as a report that came while a dialog was
        // still opening, would wait until the call returns. The queued events
        // are sent here each turn.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(data) == data.size();
}

QString dataDir()
{
    return QStringLiteral(NALOSCAN_TEST_DATA_DIR);
}

QImage renderOverClear(QWidget& widget, bool children)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QWidget::RenderFlags flags = QWidget::DrawWindowBackground;
    if (children) {
        flags |= QWidget::DrawChildren;
    }
    widget.render(&image, QPoint(), QRegion(), flags);
    return image;
}

} // namespace nltest

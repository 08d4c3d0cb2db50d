#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

class QImage;
class QWidget;

namespace nltest {

// A fresh folder per test, removed afterwards.
class TempDir
{
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    std::string pathStd() const { return m_dir.path().toStdString(); }
    std::string fileStd(const std::string& name) const;

private:
    QTemporaryDir m_dir;
};

// The process's temporary folder (TMPDIR) moved to folder, made if missing,
// while this lives: a test that looks for what the program leaves in it is
// not disturbed by the tests that run beside it in the shared one.
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder(const QString& folder);
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    QByteArray m_old;
};

// Runs the Qt event loop until pred() holds or timeoutMs passes.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Whole content of a file, empty when it cannot be read.
QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& data);

// Folder of shared test fixtures (tests/data).
QString dataDir();

// The widget drawn over transparent pixels: its window background, and its
// children unless told not to. What a see-through part leaves clear shows
// as alpha below 128.
QImage renderOverClear(QWidget& widget, bool children = true);

} // namespace nltest

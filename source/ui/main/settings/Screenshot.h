#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// The screenshots of the Display menu: a PNG named by the local time in the
// configured screenshot folder.
namespace screenshot {

// "MMddyyyyhhmmss".
QString timeStamp(const QDateTime& when);
// "<folder>/<time stamp>.png" in native separators.
QString filePath(const QString& folder, const QDateTime& when);
// common/screenshotPath, by default the desktop folder.
QString configuredFolder();

// The notices after the write: the "保存成功" box (folder, file name, text)
// only for a written file, the error box (title, text) else.
struct Prompts
{
    std::function<void(const QString&, const QString&, const QString&)> showSaved;
    std::function<void(const QString&, const QString&)> showError;
};
Prompts defaultPrompts();

// Grabs the widget into folder (made when missing) and tells the user the
// outcome; the written path, or empty when the image could not be written.
QString save(QWidget* widget, const QString& folder, const QDateTime& when, const Prompts& prompts);

} // namespace screenshot

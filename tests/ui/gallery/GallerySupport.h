#pragma once

#include "UiLanguage.h"
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// What the gallery needs around the widgets: the application's look, the
// English translation, message capture and checks of the grabbed pictures.
namespace gallery {

// Applies the style sheet and the font mapping as the program does.
void applySkin();
using nltest::useEnglish;

// Qt's own warnings about pictures (unreadable files, bad formats).
void startCapturingImageWarnings();
QStringList takeImageWarnings();

bool isOneFlatColour(const QImage& image);
using nltest::hasHan;
// Every text, tool tip and window title of the widget and its children,
// with the plain text of text views, the items of list widgets and the
// gauge's vertical words.
QStringList shownTexts(const QWidget* widget);
// Han characters of the widget's texts that the widget's resolved font
// cannot draw.
QString missingGlyphs(const QWidget* widget);

// One run of the gallery in one language: makes the panels that hold the
// widgets of one picture, grabs them with the checks above and keeps the
// list of pictures for the index page.
class Gallery
{
public:
    explicit Gallery(const QString& language);

    const QString& language() const { return m_language; }
    bool english() const;
    // A caller's text from the kit's sample table, in this run's language.
    QString t(const char* zh) const;
    // A caller's text given in both languages.
    QString pick(const char* zh, const char* en) const;

    // A dark panel that holds the widgets of one shot; grabbed as a whole.
    QWidget* host();
    QWidget* add(QWidget* widget);

    // Grabs the host (or `window`, a top-level widget) and checks it: not
    // one flat colour, no picture warnings, no Chinese text in English, no
    // Chinese character the font lacks. Saves it as name_state_language.png.
    QImage shot(const QString& name, const QString& state, QWidget* window = nullptr);

    const QList<QPair<QString, QString>>& files() const { return m_files; }

private:
    QString m_language;
    std::unique_ptr<QWidget> m_host;
    QList<QPair<QString, QString>> m_files;
};

// One group of gallery pictures; every group runs in both languages.
using Part = std::function<void(Gallery&)>;

// The groups, one function for each file of the gallery. A new group of
// widgets adds a file with its function here and in the test's list.
std::vector<Part> kitParts();      // GalleryTest.cpp: the widget kit
std::vector<Part> dialogParts();   // GalleryDialogs.cpp: naming, details, about, update prompt, conversion
std::vector<Part> tableParts();    // GalleryTables.cpp: frame list, model table, marker list
std::vector<Part> gaugeParts();     // GalleryGauge.cpp: the scanning-distance gauge
std::vector<Part> histogramParts(); // GalleryHistogram.cpp: one zone of the gauge
std::vector<Part> materialParts();  // GalleryMaterial.cpp: the material settings dialog
std::vector<Part> helpParts();      // GalleryHelp.cpp: help browser, link label, icon button
std::vector<Part> transferParts();  // GalleryTransfer.cpp: the transfer panel
std::vector<Part> poseViewParts();  // GalleryPoseView.cpp: the calibration's pose guidance view
// The instruction web view is not in the gallery: its web engine needs the
// leak check off for the whole process (see its own test).

} // namespace gallery

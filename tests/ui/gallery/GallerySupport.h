#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

// What the gallery needs around the widgets: the application's look, the
// English translation, message capture and checks of the grabbed pictures.
namespace gallery {

// Applies the style sheet and the font mapping as the program does.
void applySkin();
// Loads or removes the English translation built beside the program.
bool useEnglish(bool on);

// Qt's own warnings about pictures (unreadable files, bad formats).
void startCapturingImageWarnings();
QStringList takeImageWarnings();

bool isOneFlatColour(const QImage& image);
bool hasHan(const QString& text);
// Every text, tool tip and window title of the widget and its children.
QStringList shownTexts(const QWidget* widget);
// Han characters of the widget's texts that the widget's resolved font
// cannot draw.
QString missingGlyphs(const QWidget* widget);

} // namespace gallery

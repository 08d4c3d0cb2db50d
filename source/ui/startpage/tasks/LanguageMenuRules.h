#pragma once

#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>

// What the start page's language menu lists and what a choice stores,
// apart from the menu widget.
namespace languagemenu {

// Stem of the program's translation files (NaloScan_<code>.qm).
QString translationStem();
// The folder of the translation files: the program's folder, then "lang".
QString translationFolder();

struct Entry
{
    QString code;
    QString name;
    bool checked = false;
};

// One entry per available language in code order; the configured one is
// checked (none when it has no file any more).
QVector<Entry> entries(const QMap<QString, QString>& available, const QString& configured);

// The entries for the languages found in folder and the configured
// language (common/language, "Auto" when unset).
QVector<Entry> currentEntries(const QString& folder);

// Top-left corner of the menu in the button's coordinates: right of the
// button's hinted width, its bottom level with the button's hinted bottom.
QPoint menuTopLeft(const QSize& buttonHint, int menuHintHeight);

// Stores the code as common/language and switches the interface to it.
void applyLanguage(const QString& code, const QString& folder);

} // namespace languagemenu

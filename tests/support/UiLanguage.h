#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace nltest {

// Installs (on) or removes (off) the English translation built beside the
// test program; false when it cannot be loaded.
bool useEnglish(bool on);

// True when the text holds a Han character (CJK unified ideographs,
// extension A, compatibility ideographs).
bool hasHan(const QString& text);

// Every text root and its descendants show, one line each in child order:
// object name, then label and button texts, tool tips, tab and combo
// entries. Two widgets built alike give equal lists.
QStringList widgetTexts(const QWidget& root);

} // namespace nltest

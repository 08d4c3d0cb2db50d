#pragma once

#include <QString>

namespace nltest {

// Installs (on) or removes (off) the English translation built beside the
// test program; false when it cannot be loaded.
bool useEnglish(bool on);

// True when the text holds a Han character (CJK unified ideographs,
// extension A, compatibility ideographs).
bool hasHan(const QString& text);

} // namespace nltest

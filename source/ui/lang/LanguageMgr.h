#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Switches the language of the user interface while the program runs.
//
// The interface texts are written in Chinese in the code and translated
// through compiled Qt translation files, one per language, named
// <stem>_<code>.qm (NaloScan_en_US.qm) in the folder "lang" beside the
// program. The code "Auto" follows the language of the system and is
// resolved anew on every switch.
//
// A switch removes every translator an earlier switch installed, program and
// Qt base translation alike, so no text of the previous language remains.
// When no file exists for the language, the interface shows English
// (en_US) and the current language becomes "en_US"; when there is no English
// file either, it shows the source texts and the current language becomes
// that of the source texts ("zh_CN"), which need no file.
//
// Everything runs on the GUI thread; the state is process-wide.
class LanguageMgr
{
public:
    LanguageMgr() = delete;

    // language: a code such as "en_US", or "Auto". Failures are logged.
    static void switchLanguage(const QString& language, const QString& stem,
                               const QString& directory);

    // "Auto" mapped to "Auto", and each code with a file in directory mapped
    // to its display name, ordered by code.
    static QMap<QString, QString> availableLanguages(const QString& directory,
                                                     const QString& stem);

    // The current code ("zh_CN", "en_US"); empty before the first switch.
    static QString currentLanguage();
    static QString currentLanguageName();

    // The code of the language the interface texts are written in.
    static QString sourceLanguage();

    // "Auto" on a system with the locale name systemName ("en_US") and the
    // interface languages uiLanguages ("zh-Hans-CN", ...): the interface
    // language with the system's country, then, when that is not one of
    // availableCodes, the first available code of the same language.
    static QString resolveAutoLanguage(const QString& systemName, const QStringList& uiLanguages,
                                       const QStringList& availableCodes);
};

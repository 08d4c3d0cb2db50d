/*
 * Swaps the program's translators at run time and finds out which languages have translation
 * files. A switch resolves the code, takes out what the previous switch installed, picks a
 * translator through a chain of fallbacks, and installs it together with Qt's own texts. The state
 * is one process-wide object used without a lock, so calls must stay on one thread. Loaded
 * translators are cached there but belong to the application object, which must exist before a
 * switch.
 */
#include "LanguageMgr.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

const QString kSourceLanguage = QStringLiteral("zh_CN");
// Shown when a language has no translation file.
const QString kFallbackLanguage = QStringLiteral("en_US");
const QString kAuto = QStringLiteral("Auto");
const QString kQtBaseStem = QStringLiteral("qtbase");

// The application object owns the translators; QPointer turns null when one is deleted, so a stale
// cache entry reads as a miss and not as a dangling pointer.
struct State
{
    QString current;
    // Loaded translators by language code; each is read from its file once.
    QMap<QString, QPointer<QTranslator>> program;
    // Keyed by QLocale::name(), where the program's map is keyed by the code that was asked for.
    QMap<QString, QPointer<QTranslator>> qtBase;
    // What the last switch installed, removed by the next one.
    QList<QPointer<QTranslator>> installed;
};

State& state()
{
    static State s;
    return s;
}

QString displayName(const QString& code)
{
    const QLocale locale(code);
    // Qt's native name for en_US is "American English"; taking the plain language name shows
    // "English" for each English locale.
    if (locale.language() == QLocale::English) {
        return QLocale::languageToString(locale.language());
    }
    return locale.nativeLanguageName();
}

void warnMissing(const QString& file, const QString& directory)
{
    qWarning("Could not load translation file %s in directory %s.", file.toLocal8Bit().constData(),
             directory.toLocal8Bit().constData());
}

// The translator of code from the cache, else loaded from its file; null
// when there is no file.
QTranslator* programTranslator(const QString& code, const QString& stem, const QString& directory)
{
    State& s = state();
    if (QTranslator* cached = s.program.value(code)) {
        return cached;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    // load() tries names built from the locale and shortens them at underscores, so a file ending
    // in _en.qm can also serve en_US.
    if (translator->load(QLocale(code), stem, QStringLiteral("_"), directory, QStringLiteral(".qm"))) {
        s.program.insert(code, translator);
        return translator;
    }
    // A failed load is not cached, so the next switch to this code looks for the file again.
    delete translator;
    if (code == kSourceLanguage) {
        // The texts in the code are already in this language.
        qInfo("No translation file for %s: showing the source texts.",
              code.toLocal8Bit().constData());
    } else {
        warnMissing(stem + QLatin1Char('_') + code, directory);
    }
    return nullptr;
}

// Qt's own translation for the locale, from Qt's translations folder; null
// when there is none.
QTranslator* qtBaseTranslator(const QLocale& locale)
{
    State& s = state();
    if (QTranslator* cached = s.qtBase.value(locale.name())) {
        return cached;
    }
    const QString path = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, kQtBaseStem, QStringLiteral("_"), path, QStringLiteral(".qm"))) {
        s.qtBase.insert(locale.name(), translator);
        return translator;
    }
    delete translator;
    warnMissing(kQtBaseStem + QLatin1Char('_') + locale.bcp47Name(), path);
    return nullptr;
}

void install(QTranslator* translator)
{
    // Either lookup may come back null; skipping it here lets the caller pass results on
    // unchecked.
    if (translator) {
        QCoreApplication::installTranslator(translator);
        state().installed << translator;
    }
}

void removeInstalled()
{
    State& s = state();
    for (const QPointer<QTranslator>& translator : qAsConst(s.installed)) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
        }
    }
    s.installed.clear();
}

} // namespace

void LanguageMgr::switchLanguage(const QString& language, const QString& stem,
                                 const QString& directory)
{
    qInfo().noquote().nospace() << "switchLanguage: " << language;
    if (!QCoreApplication::instance()) {
        qWarning("switchLanguage: no application object");
        return;
    }
    QString code = language;
    // After this block, code is a concrete language code even when "Auto" was asked for.
    if (language == kAuto) {
        const QLocale system = QLocale::system();
        qInfo().noquote().nospace() << "QLocale::system().name(): " << system.name();
        qInfo().noquote().nospace() << "QLocale::system().nativeCountryName(): "
                                    << system.nativeCountryName();
        qInfo().nospace() << "QLocale::system().uiLanguages(): " << system.uiLanguages();
        // The keys come sorted by code, which makes the choice among several files of one language
        // repeatable. "Auto" is among them but matches no language part.
        code = resolveAutoLanguage(system.name(), system.uiLanguages(),
                                   availableLanguages(directory, stem).keys());
        qInfo().noquote() << code;
    }
    qInfo().noquote().nospace() << "switchLanguage2: " << code;

    State& s = state();
    qDebug() << "Translators" << s.program.keys();
    // Removal has to precede the install: the cache may hand out the same translator again, and
    // removing afterwards would take out the one just put in.
    removeInstalled();

    QTranslator* translator = programTranslator(code, stem, directory);
    // For "fr_FR" without a file the order is fr_FR, en_US, zh_CN. The source language skips both
    // fallbacks, because a null translator already shows the right texts.
    if (!translator && code != kSourceLanguage && code != kFallbackLanguage) {
        qWarning("No translation for %s: the interface shows %s.", code.toLocal8Bit().constData(),
                 kFallbackLanguage.toLocal8Bit().constData());
        code = kFallbackLanguage;
        translator = programTranslator(code, stem, directory);
    }
    if (!translator && code != kSourceLanguage) {
        qWarning("No translation for %s: the interface shows its source texts (%s).",
                 code.toLocal8Bit().constData(), kSourceLanguage.toLocal8Bit().constData());
        code = kSourceLanguage;
        translator = programTranslator(code, stem, directory);
    }
    const QLocale locale(code);
    QLocale::setDefault(locale);
    s.current = code;
    // The language the interface shows, after any fallback.
    qInfo().noquote().nospace() << "currentLanguage: " << code;
    // Qt searches the most recently installed translator first, so its base texts are looked up
    // before the program's.
    install(translator);
    install(qtBaseTranslator(locale));
}

QMap<QString, QString> LanguageMgr::availableLanguages(const QString& directory,
                                                       const QString& stem)
{
    QMap<QString, QString> languages;
    languages.insert(kAuto, kAuto);
    const QStringList files =
        QDir(directory).entryList(QStringList{stem + QStringLiteral("_*.qm")});
    for (const QString& file : files) {
        // "NaloScan_en_US.qm" loses everything up to the first underscore, giving "en_US.qm", then
        // the last three characters, giving "en_US". This relies on a stem that has no underscore
        // itself.
        const QString code = file.mid(file.indexOf(QLatin1Char('_')) + 1).chopped(3);
        languages.insert(code, displayName(code));
    }
    return languages;
}

QString LanguageMgr::currentLanguage()
{
    return state().current;
}

QString LanguageMgr::currentLanguageName()
{
    return displayName(state().current);
}

QString LanguageMgr::sourceLanguage()
{
    return kSourceLanguage;
}

QString LanguageMgr::resolveAutoLanguage(const QString& systemName, const QStringList& uiLanguages,
                                         const QStringList& availableCodes)
{
    QString code = systemName;
    const QStringList parts = code.split(QLatin1Char('_'));
    // A name without an underscore, such as "C", leaves both parts empty.
    const QString systemLanguage = parts.size() > 1 ? parts.at(0) : QString();
    const QString systemCountry = parts.size() > 1 ? parts.at(1) : QString();
    if (!uiLanguages.isEmpty()) {
        const QString uiLanguage = uiLanguages.first().section(QLatin1Char('-'), 0, 0);
        if (uiLanguage != systemLanguage) {
            // System "en_US" with the interface language "zh-Hans-CN" gives "zh_US" here; when
            // that has no file, the search below settles on "zh_CN".
            code = uiLanguage + QLatin1Char('_') + systemCountry;
        }
    }
    if (!availableCodes.contains(code)) {
        const QString wanted = code.section(QLatin1Char('_'), 0, 0);
        for (const QString& candidate : availableCodes) {
            if (candidate.section(QLatin1Char('_'), 0, 0) == wanted) {
                return candidate;
            }
        }
    }
    // With no file for the language the code goes back unchanged, and switchLanguage applies its
    // fallbacks to it.
    return code;
}

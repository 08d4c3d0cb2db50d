/*
 * Turns the available translations and the configured language into menu entries, computes where
 * the menu goes, and applies a choice. entries() and menuTopLeft() work on their arguments alone;
 * currentEntries() and applyLanguage() reach the configuration and LanguageMgr.
 */
#include "LanguageMenuRules.h"

#include "LanguageMgr.h"
#include "NaloScanConfig.h"

#include <QCoreApplication>
#include <QDir>

namespace languagemenu {

QString translationStem()
{
    return QStringLiteral("NaloScan");
}

QString translationFolder()
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("lang");
}

// QMap iterates in key order, which gives the code order. A configured value that is no key, such
// as an unlisted "Auto", leaves every entry unchecked.
QVector<Entry> entries(const QMap<QString, QString>& available, const QString& configured)
{
    QVector<Entry> result;
    result.reserve(available.size());
    for (auto it = available.cbegin(); it != available.cend(); ++it) {
        result.append(Entry{it.key(), it.value(), it.key() == configured});
    }
    return result;
}

QVector<Entry> currentEntries(const QString& folder)
{
    const QString configured = NaloScanConfig::getLanguage(QStringLiteral("Auto"));
    return entries(LanguageMgr::availableLanguages(folder, translationStem()), configured);
}

// For a 120x40 button and a menu 100 high this gives (125, -60): the menu spans y from -60 to 40
// and ends level with the button.
QPoint menuTopLeft(const QSize& buttonHint, int menuHintHeight)
{
    return QPoint(buttonHint.width() + 5, buttonHint.height() - menuHintHeight);
}

void applyLanguage(const QString& code, const QString& folder)
{
    NaloScanConfig::setLanguage(code);
    LanguageMgr::switchLanguage(code, translationStem(), folder);
}

} // namespace languagemenu

#include "UiLanguage.h"

#include <QCoreApplication>
#include <QTranslator>

namespace nltest {

bool useEnglish(bool on)
{
    static QTranslator translator;
    if (!on) {
        QCoreApplication::removeTranslator(&translator);
        return true;
    }
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/lang/NaloScan_en_US.qm");
    return translator.load(path) && QCoreApplication::installTranslator(&translator);
}

bool hasHan(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF)) {
            return true;
        }
    }
    return false;
}

} // namespace nltest

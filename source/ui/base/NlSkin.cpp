/*
 * Reads the application style sheet from the built-in resources and applies it once the font
 * substitutes are set.
 */
#include "NlSkin.h"

#include "NlBaseResources.h"

#include <QApplication>
#include <QFile>
#include <QFont>

namespace NlSkin {

QString styleSheetText()
{
    nlInitBaseResources();
    QFile file(QString::fromLatin1(kStyleSheetPath));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QByteArray bytes = file.readAll();
    // Without a zero byte the index is -1 and all bytes are kept; a zero at index 0 gives an empty
    // sheet.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    return QString::fromLatin1(bytes);
}

void installFontSubstitutes()
{
    // insertSubstitution adds a family only once.
    for (const char* family : {kFamily, kMediumFamily}) {
        QFont::insertSubstitution(QString::fromLatin1(family), QString::fromLatin1(kInstalledFamily));
    }
}

QString apply(QApplication& app)
{
    installFontSubstitutes();
    const QString text = styleSheetText();
    app.setStyleSheet(text);
    return text;
}

} // namespace NlSkin

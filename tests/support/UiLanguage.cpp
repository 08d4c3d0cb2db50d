/*
 * Helps tests check the translated interface: it switches the English translation on or off,
 * collects the texts a widget tree shows and detects Chinese characters left in them.
 */
#include "UiLanguage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>
#include <QTranslator>

namespace nltest {

bool useEnglish(bool on)
{
    // Static because Qt keeps only the pointer, and removal needs the very object that was
    // installed.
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
        // Tests single UTF-16 units: U+4E2D matches, kana such as U+3042 lies below the first
        // range, and surrogates match neither.
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF)) {
            return true;
        }
    }
    return false;
}

QStringList widgetTexts(const QWidget& root)
{
    // findChildren goes through all descendants but leaves out the root, so it is added first.
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets << child;
    }
    QStringList lines;
    for (const QWidget* w : widgets) {
        QStringList texts;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            texts << label->text();
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            texts << button->text();
        }
        if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
            }
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
            }
        }
        texts << w->toolTip() << w->windowTitle();
        // Empty texts stay in: a label named ok showing Save, without tooltip or title, still gets
        // both separators.
        lines << w->objectName() + QStringLiteral(": ") + texts.join(QStringLiteral(" | "));
    }
    return lines;
}

} // namespace nltest

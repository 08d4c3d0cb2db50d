#include "GallerySupport.h"

#include "NaloUtil.h"
#include "NlSkin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTranslator>

namespace gallery {

namespace {

QStringList& imageWarnings()
{
    static QStringList warnings;
    return warnings;
}

QtMessageHandler g_previous = nullptr;

void captureImageWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QRegularExpression picture(
        QStringLiteral("QImage|QPixmap|QSvg|QMovie|libpng|Could not (create|parse|load|open)|image|Cannot open"),
        QRegularExpression::CaseInsensitiveOption);
    if (type != QtDebugMsg && message.contains(picture)) {
        imageWarnings() << message;
    }
    if (g_previous) {
        g_previous(type, context, message);
    }
}

QTranslator& englishTranslator()
{
    static QTranslator translator;
    return translator;
}

QString plain(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace

void applySkin()
{
    NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
}

bool useEnglish(bool on)
{
    QTranslator& translator = englishTranslator();
    if (!on) {
        QCoreApplication::removeTranslator(&translator);
        return true;
    }
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/lang/NaloScan_en_US.qm");
    return translator.load(path) && QCoreApplication::installTranslator(&translator);
}

void startCapturingImageWarnings()
{
    if (!g_previous) {
        g_previous = qInstallMessageHandler(captureImageWarnings);
    }
}

QStringList takeImageWarnings()
{
    QStringList taken;
    taken.swap(imageWarnings());
    return taken;
}

bool isOneFlatColour(const QImage& image)
{
    if (image.isNull()) {
        return true;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != first) {
                return false;
            }
        }
    }
    return true;
}

bool hasHan(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9fff}\\x{f900}-\\x{faff}]"));
    return text.contains(han);
}

QStringList shownTexts(const QWidget* widget)
{
    QStringList texts;
    QList<const QWidget*> all{widget};
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        all << child;
    }
    for (const QWidget* w : all) {
        texts << plain(w->toolTip()) << w->windowTitle();
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            texts << plain(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            texts << button->text();
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            texts << edit->text() << edit->placeholderText();
        }
    }
    texts.removeAll(QString());
    return texts;
}

QString missingGlyphs(const QWidget* widget)
{
    QString missing;
    QList<const QWidget*> all{widget};
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        all << child;
    }
    for (const QWidget* w : all) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            text = plain(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            text = button->text();
        }
        if (!hasHan(text)) {
            continue;
        }
        const QRawFont raw = QRawFont::fromFont(w->font(), QFontDatabase::SimplifiedChinese);
        for (const QChar c : text) {
            if (hasHan(QString(c)) && !raw.supportsCharacter(c)) {
                missing += c;
            }
        }
    }
    return missing;
}

} // namespace gallery

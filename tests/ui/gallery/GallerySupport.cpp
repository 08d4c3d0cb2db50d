/*
 * Grabs widgets as pictures and checks each grab; the flat-colour test, the warning collector and
 * the text checks meet in Gallery::shot. A picture function calls host() for a fresh panel, add()
 * to fill it and shot() to grab it, while a top-level window goes straight to shot(). The message
 * handler has to be installed before the first shot, because warnings reach the shared list only
 * through it. Each shot empties that list, so a warning is charged to the first shot finished
 * after it was logged.
 */
#include "GallerySupport.h"

#include "NaloUtil.h"
#include "NlSkin.h"
#include "WordDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace gallery {

namespace {

// Messages may come from any thread (image readers, network workers).
QMutex g_warningsMutex;

// Built on first use, so a message logged early finds a constructed list. Callers hold
// g_warningsMutex while they touch the returned reference.
QStringList& imageWarnings()
{
    static QStringList warnings;
    return warnings;
}

// The handler that was in place before capturing began. It also serves as the flag that capturing
// is on: null means captureImageWarnings is not installed yet.
QtMessageHandler g_previous = nullptr;

// Collects a message when it is above debug level and matches the pattern, then passes it on
// whether or not it matched. For example, Qt's "Could not create pixmap from ..." is kept by the
// "Could not (create|...)" branch. The bare word "image" matches as well, in either case, so an
// unrelated warning that mentions an image also fails the next shot.
void captureImageWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QRegularExpression picture(
        QStringLiteral("QImage|QPixmap|QSvg|QMovie|libpng|Could not (create|parse|load|open)|image|Cannot open"),
        QRegularExpression::CaseInsensitiveOption);
    if (type != QtDebugMsg && message.contains(picture)) {
        const QMutexLocker lock(&g_warningsMutex);
        imageWarnings() << message;
    }
    // The lock ended with the block above, so the earlier handler runs without the mutex held.
    if (g_previous) {
        g_previous(type, context, message);
    }
}

// Reduces rich text to the words a reader sees, so that tags and attributes do not count as drawn
// text: "<b>OK</b>" gives "OK". Text that Qt does not take for rich text comes back unchanged.
QString plain(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Texts that callers would pass, in both languages (the callers' own
// translations are not the kit's).
const char* const kSamples[][2] = {
    {"保存", "Save"},
    {"光源", "Light"},
    {"全部模型", "All models"},
    {"删除", "Delete"},
    {"删除后无法恢复", "This cannot be undone"},
    {"取消", "Cancel"},
    {"否", "No"},
    {"导出", "Export"},
    {"导出模型", "Export model"},
    {"将点云模型数据转换为三角形网格模型的过程", "Turns the point cloud into a triangle mesh"},
    {"打开工程", "Open project"},
    {"扫描", "Scan"},
    {"扫描1", "Scan 1"},
    {"扫描2", "Scan 2"},
    {"扫描3", "Scan 3"},
    {"拍照扫描", "Single shot"},
    {"拖动小球调整光源方向", "Drag the ball to turn the light"},
    {"推荐", "Recommended"},
    {"提示", "Notice"},
    {"文件导入中…", "Importing files…"},
    {"是", "Yes"},
    {"构网", "Mesh"},
    {"查看使用教程", "View tutorial"},
    {"正在处理", "Processing"},
    {"电脑正在使用电池供电", "The computer is running on battery"},
    {"确定", "OK"},
    {"确定要删除所选模型吗?", "Delete the selected models?"},
    {"继续扫描", "Continue scan"},
    {"连续扫描", "Continuous scan"},
    {"低", "Low"},
    {"中", "Medium"},
    {"高", "High"},
};

} // namespace

void applySkin()
{
    NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
}

void startCapturingImageWarnings()
{
    // A second call would get captureImageWarnings itself back as the previous handler, and each
    // message would then call it without end.
    if (!g_previous) {
        g_previous = qInstallMessageHandler(captureImageWarnings);
    }
}

QStringList takeImageWarnings()
{
    QStringList taken;
    const QMutexLocker lock(&g_warningsMutex);
    // Swapping with an empty list takes and clears in one step under the lock, so a warning from
    // another thread lands either in this batch or in the next.
    taken.swap(imageWarnings());
    return taken;
}

// Compares every pixel, alpha included, with the top left one and stops at the first difference. A
// null image counts as flat, so a failed grab fails the check in shot().
bool isOneFlatColour(const QImage& image)
{
    if (image.isNull()) {
        return true;
    }
    // In this format a scan line is an array of QRgb, which the cast below relies on.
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

namespace {

// One text a widget draws and the font it is drawn in.
struct DrawnText
{
    QString text;
    QFont font;
};

// The texts the widget itself draws (not its children's): a label's or a
// button's text, a line edit's text and placeholder, each run of a text
// view's document, each item of a list widget and a gauge's vertical word.
QList<DrawnText> drawnTexts(const QWidget* w)
{
    QList<DrawnText> texts;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        texts.append({plain(label->text()), w->font()});
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        texts.append({button->text(), w->font()});
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        texts.append({edit->text(), w->font()});
        texts.append({edit->placeholderText(), w->font()});
    } else if (const auto* view = qobject_cast<const QTextEdit*>(w)) {
        const QTextDocument* document = view->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Font properties that the fragment's own format leaves unset are filled in from
                // the document's default font.
                texts.append({fragment.text(), fragment.charFormat().font().resolve(document->defaultFont())});
            }
        }
    } else if (const auto* list = qobject_cast<const QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            texts.append({item->text(), item->font().resolve(list->font())});
        }
    } else if (const auto* word = qobject_cast<const WordDisplay*>(w)) {
        texts.append({word->text(), w->font()});
    }
    return texts;
}

// The widget first, then its descendants at any depth. Hidden ones are included, so a text that is
// not visible in the picture is checked too.
QList<const QWidget*> widgetAndChildren(const QWidget* widget)
{
    QList<const QWidget*> all{widget};
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        all << child;
    }
    return all;
}

} // namespace

QStringList shownTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QWidget* w : widgetAndChildren(widget)) {
        texts << plain(w->toolTip()) << w->windowTitle();
        for (const DrawnText& drawn : drawnTexts(w)) {
            texts << drawn.text;
        }
    }
    // A null QString equals an empty one, so this drops both kinds.
    texts.removeAll(QString());
    return texts;
}

// Looks up the raw font for each drawn text that holds Han characters and asks it for each of
// those characters. A character goes into the result once, however often it occurs; tool tips and
// window titles are not looked at.
QString missingGlyphs(const QWidget* widget)
{
    QString missing;
    for (const QWidget* w : widgetAndChildren(widget)) {
        for (const DrawnText& drawn : drawnTexts(w)) {
            if (!hasHan(drawn.text)) {
                continue;
            }
            const QRawFont raw = QRawFont::fromFont(drawn.font, QFontDatabase::SimplifiedChinese);
            for (const QChar c : drawn.text) {
                if (hasHan(QString(c)) && !raw.supportsCharacter(c) && !missing.contains(c)) {
                    missing += c;
                }
            }
        }
    }
    return missing;
}

Gallery::Gallery(const QString& language)
    : m_language(language)
{
}

// Any language other than "en_US" is treated as Chinese by the text lookups and by the checks in
// shot().
bool Gallery::english() const
{
    return m_language == QLatin1String("en_US");
}

// The Chinese text is the key and has to match a table entry byte for byte. A missing entry shows
// only in the English run: it records a failure without stopping and returns the Chinese text.
QString Gallery::t(const char* zh) const
{
    if (!english()) {
        return QString::fromUtf8(zh);
    }
    for (const auto& sample : kSamples) {
        if (qstrcmp(sample[0], zh) == 0) {
            return QString::fromUtf8(sample[1]);
        }
    }
    ADD_FAILURE() << "no English sample for " << zh;
    return QString::fromUtf8(zh);
}

QString Gallery::pick(const char* zh, const char* en) const
{
    return QString::fromUtf8(english() ? en : zh);
}

// Replaces the panel and deletes the previous one with the widgets in it, so pointers kept from
// earlier add() calls must not be used afterwards.
QWidget* Gallery::host()
{
    m_host = std::make_unique<QWidget>();
    m_host->setObjectName(QStringLiteral("galleryHost"));
    // The rule names the panel by its object name so that the colour does not spread to the
    // widgets inside.
    m_host->setStyleSheet(QStringLiteral("QWidget#galleryHost { background-color: #2B2B2B; }"));
    m_host->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(m_host.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    return m_host.get();
}

// Needs an earlier host() call. The layout makes the panel the widget's parent, so the panel
// deletes it.
QWidget* Gallery::add(QWidget* widget)
{
    m_host->layout()->addWidget(widget);
    return widget;
}

QImage Gallery::shot(const QString& name, const QString& state, QWidget* window)
{
    QWidget* target = window ? window : m_host.get();
    // A drop-down or menu that the caller has already opened is grabbed as it stands.
    if (!target->isVisible()) {
        target->show();
    }
    QTest::qWait(30);
    QApplication::processEvents();
    const QImage image = target->grab().toImage();
    // Name "Buttons" and state "normal" in Chinese give the file Buttons_normal_zh_CN.png and the
    // caption Buttons/normal/zh_CN. A repeated name and state would overwrite the earlier picture.
    const QString file = QStringLiteral("%1_%2_%3.png").arg(name, state, m_language);
    const QString where = name + QLatin1Char('/') + state + QLatin1Char('/') + m_language;
    EXPECT_FALSE(isOneFlatColour(image)) << where.toStdString();
    // Taken after the grab, so that warnings raised while painting are included.
    const QStringList warnings = takeImageWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << where.toStdString() << ": " << warnings.join(QLatin1Char('\n')).toStdString();
    if (english()) {
        for (const QString& text : shownTexts(target)) {
            EXPECT_FALSE(hasHan(text)) << where.toStdString() << ": " << text.toStdString();
        }
    } else {
        EXPECT_EQ(missingGlyphs(target), QString()) << where.toStdString();
    }
    image.save(QStringLiteral(NALOSCAN_GALLERY_DIR) + QLatin1Char('/') + file);
    m_files << qMakePair(where, file);
    return image;
}

} // namespace gallery

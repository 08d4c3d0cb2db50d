// The resource bundle behind the style sheet fragment, and the English
// translation file of the widgets with their retranslation.
#include "NlBaseResources.h"
#include "NlMessageBox.h"
#include "TestSupport.h"
#include "WidgetTitleBar.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// A translator fed straight from a .ts file.
class TsTranslator : public QTranslator
{
public:
    // One pass over the file: the last name element is kept as context and the last source element
    // as source, until a translation element joins them into an entry. This relies on a name
    // standing before its messages and a source before its translation. Gives false when the file
    // cannot be opened, is not well-formed XML or holds no entry.
    bool load(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) {
                continue;
            }
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // U+001F may not occur in XML 1.0 text, so context and source cannot run into each
                // other in the key: "ab" with "c" and "a" with "bc" stay apart.
                m_texts.insert(context + QLatin1Char('\x1f') + source, xml.readElementText());
            }
        }
        return !xml.hasError() && !m_texts.isEmpty();
    }

    // Looks up the key in the form load() built. On a miss the null string tells Qt that there is
    // no translation here. The disambiguation and the count play no part.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return m_texts.value(QString::fromUtf8(context) + QLatin1Char('\x1f') + QString::fromUtf8(source));
    }

    // installTranslator() asks this before it sends LanguageChange. The base class answers from
    // its own data, which load() here does not fill, so without this override the widgets would
    // not be told.
    bool isEmpty() const override { return m_texts.isEmpty(); }

private:
    QHash<QString, QString> m_texts;
};

QString tsPath()
{
    return nltest::dataDir() + QStringLiteral("/../../translations/en_US/base.ts");
}

} // namespace

TEST(BaseResources, EveryPictureTheStyleSheetNamesLoads)
{
    nlInitBaseResources();
    // A repeated call must leave the resources usable; everything below is loaded after the second
    // one.
    nlInitBaseResources();
    QFile sheet(QStringLiteral(":/naloscan5/res/skin/black.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());

    QStringList paths = {QStringLiteral(":/res/icon/button/closeWithe.png"),
                         QStringLiteral(":/res/icon/button/icon_export_file.svg")};
    const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    for (auto it = url.globalMatch(text); it.hasNext();) {
        // The capture runs up to the closing bracket and the quotes are dropped, so url(":/a.png")
        // yields :/a.png.
        paths << it.next().captured(1).remove(QLatin1Char('"'));
    }
    // Two paths are fixed, so the sheet has to add at least 23. This also catches a pattern that
    // matches nothing.
    EXPECT_GE(paths.size(), 25);
    for (const QString& path : paths) {
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
    QMovie spinner(QStringLiteral(":/res/gif/save_loading.gif"));
    EXPECT_TRUE(spinner.isValid());
    EXPECT_GT(spinner.frameCount(), 1);
}

// The yes and no marks of states and outcome rows (a batch step done, an
// import done, the scanner connected) are filled badges: a white mark on
// green or red, so they read at a glance as done or failed.
TEST(BaseResources, YesAndNoMarksAreBadges)
{
    nlInitBaseResources();
    const struct
    {
        const char* path;
        QColor badge;
    } marks[] = {{":res/svg/start_connect_yes.svg", QColor(0x46, 0xC4, 0x6E)},
                 {":res/svg/start_connect_no.svg", QColor(0xFF, 0x55, 0x57)}};
    for (const auto& mark : marks) {
        const QImage picture = QImage(QString::fromLatin1(mark.path)).convertToFormat(QImage::Format_ARGB32);
        // The sample points below make sense on a 24 by 24 picture, so a wrong size ends the test.
        ASSERT_EQ(picture.size(), QSize(24, 24)) << mark.path;
        // Inside the badge, off the mark: the badge colour on every side.
        for (const QPoint& at : {QPoint(4, 12), QPoint(12, 3), QPoint(20, 12), QPoint(12, 21)}) {
            EXPECT_EQ(picture.pixelColor(at), mark.badge) << mark.path << " " << at.x() << "," << at.y();
        }
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << mark.path;
        // The mark is white and crosses the middle row.
        int white = 0;
        for (int x = 6; x < 18; ++x) {
            // The badge green has a lightness of about (196 + 70) / 2 = 133 and the red (255 + 85)
            // / 2 = 170, so neither passes 200 and the count is left to the mark.
            white += picture.pixelColor(x, 12).lightness() > 200 ? 1 : 0;
        }
        EXPECT_GT(white, 0) << mark.path;
    }
}

TEST(BaseTranslation, WidgetsFollowTheLanguage)
{
    WidgetTitleBar bar;
    auto* setting = bar.findChild<QPushButton*>(QStringLiteral("SettingBtn"));
    auto* feedback = bar.findChild<QPushButton*>(QStringLiteral("FeedbackBtn"));
    EXPECT_EQ(setting->toolTip(), QStringLiteral("配置"));
    EXPECT_EQ(feedback->toolTip(), QStringLiteral("问题反馈"));

    NlMessageBox before(QStringLiteral("t"), QStringLiteral("m"), 1,
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Close);
    auto* custom = before.addButton(QStringLiteral("继续"), 100);

    TsTranslator translator;
    ASSERT_TRUE(translator.load(tsPath())) << tsPath().toStdString();
    QApplication::installTranslator(&translator);
    // The language change reaches the widgets as posted events, so these have to be processed
    // before the texts are read.
    QApplication::processEvents();

    EXPECT_EQ(setting->toolTip(), QStringLiteral("Settings"));
    EXPECT_EQ(feedback->toolTip(), QStringLiteral("Feedback"));
    QStringList captions;
    for (QPushButton* button : before.findChildren<QPushButton*>()) {
        if (button != custom && button->objectName() != QLatin1String("dialogCloseBtn")) {
            captions << button->text();
        }
    }
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"Cancel", "Close", "OK"}));
    EXPECT_EQ(custom->text(), QStringLiteral("继续")); // the caller's own caption stays

    // Every caption of the standard table has an English text.
    const int all = QMessageBox::Ok | QMessageBox::Save | QMessageBox::Open | QMessageBox::Yes | QMessageBox::No
                    | QMessageBox::Abort | QMessageBox::Close | QMessageBox::Cancel | QMessageBox::Help
                    | QMessageBox::Apply | QMessageBox::Reset | 0x200;
    // Built with the translator already installed, this box takes its captions at creation,
    // whereas before had to change them afterwards.
    NlMessageBox after(QStringLiteral("t"), QStringLiteral("m"), 1, all);
    int standard = 0;
    for (QPushButton* button : after.findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String("dialogCloseBtn")) {
            continue;
        }
        ++standard;
        EXPECT_FALSE(button->text().isEmpty());
        EXPECT_FALSE(button->text().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            << button->text().toStdString();
    }
    // Eleven named flags plus 0x200 make twelve buttons, so a value that lost its button fails
    // here.
    EXPECT_EQ(standard, 12);

    // Removing it brings back the source texts, which other tests compare against. The posted
    // events must run again before the check.
    QApplication::removeTranslator(&translator);
    QApplication::processEvents();
    EXPECT_EQ(setting->toolTip(), QStringLiteral("配置"));
}

// The help browser over the pages beside the program, the link label and
// the icon button.
#include "UiLanguage.h"
#include "HelpBrowser.h"
#include "HyperlinkLabel.h"
#include "IconButton.h"
#include "LanguageMgr.h"
#include "NaloScanGlobal.h"
#include "NlSkin.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

namespace {

using nltest::hasHan;

// The topic names tutorialPagePath turns into page paths. A new help topic has to be added here to
// be covered by the page test.
const QStringList& topics()
{
    static const QStringList list{
        QStringLiteral("alignmentpage"),           QStringLiteral("meshfillholespage"),
        QStringLiteral("meshisolatepage"),         QStringLiteral("meshsharpenpage"),
        QStringLiteral("meshsimplifypage"),        QStringLiteral("meshsmoothpage"),
        QStringLiteral("meshingpage"),             QStringLiteral("pointcloudfusionpage"),
        QStringLiteral("pointcloudisolationpage"), QStringLiteral("pointcloudoverlappage"),
        QStringLiteral("pointcloudsimplifypage"),  QStringLiteral("pointcloudsmoothpage"),
        QStringLiteral("texturepage"),             QStringLiteral("scanpage")};
    return list;
}

// The language belongs to the whole process, not to a widget, so a test that switches it goes back
// to zh_CN at its end. The translations are looked up in "lang" beside the program.
void switchTo(const QString& language)
{
    LanguageMgr::switchLanguage(language, QStringLiteral("NaloScan"),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/lang"));
}

// An operation page: the help browser under the controls in a scroll area.
struct OperationPage
{
    QScrollArea area;
    // Raw pointers without a delete: setWidget hands content to the area, and the layout makes
    // content the parent of the browser, so destroying the area frees them all.
    QWidget* content = new QWidget;
    HelpBrowser* browser = new HelpBrowser;

    OperationPage()
    {
        auto* layout = new QVBoxLayout(content);
        auto* controls = new QLabel(QStringLiteral("controls"));
        // Taller than the area's 300 pixels, so the content overflows and the outer scroll bar has
        // a range whatever the page's length.
        controls->setFixedHeight(400);
        layout->addWidget(controls);
        layout->addWidget(browser);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(320, 300);
        // A fixed width keeps the line wrapping, and with it the document height, from changing
        // with the area's scroll bar.
        browser->setFixedWidth(280);
    }
};

} // namespace

TEST(HelpBrowser, HeightIsTheDocumentHeightTruncatedPlusFour)
{
    // The fraction is dropped, not rounded: 99.99 becomes 99 and gives 103, while 100.6 and 100.0
    // both give 104. An empty height still leaves the 4 extra pixels.
    const std::pair<qreal, int> cases[] = {{100.6, 104}, {100.0, 104}, {99.99, 103}, {0.0, 4}, {412.5, 416}};
    for (const auto& c : cases) {
        EXPECT_EQ(helpBrowserHeight(c.first), c.second) << c.first;
    }
}

// Every topic's page exists in both languages, loads, and sizes the browser
// to its whole height; the English pages hold no Chinese.
TEST(HelpBrowser, EveryPageLoadsInBothLanguagesAndSizesTheBrowser)
{
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        switchTo(language);
        // Stops here if the switch failed, since the page checks below would otherwise run against
        // the wrong language.
        ASSERT_EQ(LanguageMgr::currentLanguage(), language);
        for (const QString& topic : topics()) {
            // Adds language and topic to every failure message inside this round, which the bare
            // numbers would not reveal.
            SCOPED_TRACE((language + QLatin1Char('/') + topic).toStdString());
            const QString path = NaloScanGlobal::tutorialPagePath(topic);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString html = QString::fromUtf8(file.readAll());
            // One comparison covers both directions: a Chinese page must hold Han characters and
            // an English page must hold none.
            EXPECT_EQ(hasHan(html), language == QLatin1String("zh_CN"));

            // A new page for each topic, so a height left over from the previous one cannot
            // satisfy the checks.
            OperationPage page;
            page.browser->setSource(QUrl::fromUserInput(path));
            page.area.show();
            // Showing only posts part of the layout work; the events have to run before the
            // heights mean anything.
            QApplication::processEvents();
            const QString text = page.browser->toPlainText();
            // A source that fails to load leaves the document empty, which this lower bound
            // catches.
            EXPECT_GT(text.size(), 80);
            // Checked again on the displayed text, because the raw file also contains markup and
            // comments that the reader never sees.
            EXPECT_EQ(hasHan(text), language == QLatin1String("zh_CN"));
            const qreal documentHeight = page.browser->document()->size().height();
            EXPECT_GT(documentHeight, 60.0);
            EXPECT_EQ(page.browser->height(), helpBrowserHeight(documentHeight));
            // A maximum of 0 means the browser has nothing left to scroll, so the whole page is
            // visible at its own height.
            EXPECT_EQ(page.browser->verticalScrollBar()->maximum(), 0);
        }
    }
    switchTo(QStringLiteral("zh_CN"));
}

// The licence page the about dialog opens and the start page's survey page
// lie beside the program; the licence names our licence, every library and
// the font.
TEST(HelpPages, LicenceAndSurveyPagesBesideTheProgram)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/tutorial/");
    QFile licence(dir + QStringLiteral("licence.html"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(licence.readAll());
    for (const char* name : {"GPL-3.0-or-later", "Qt 5", "Qt WebEngine", "OpenSceneGraph", "Open3D", "CGAL", "OpenCV",
                             "Eigen", "assimp", "spdlog", "{fmt}", "OpenSSL", "zlib", "libzip", "oneTBB",
                             "Noto Sans CJK", "SIL Open Font License 1.1"}) {
        // EXPECT rather than ASSERT, so one run lists all the names that are missing from the
        // licence page.
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
    }
    QFile survey(dir + QStringLiteral("surveys/survey-en_US.html"));
    ASSERT_TRUE(survey.open(QIODevice::ReadOnly));
    EXPECT_FALSE(hasHan(QString::fromUtf8(survey.readAll())));
}

TEST(HelpBrowser, GrowsWithItsPageAndPassesTheWheelOn)
{
    OperationPage page;
    // Names the English file directly instead of asking tutorialPagePath, so the test does not
    // depend on the current language.
    page.browser->setSource(QUrl::fromUserInput(QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/tutorial/meshingpage/index-en_US.html")));
    page.area.show();
    QApplication::processEvents();
    const int before = page.browser->height();

    // Content arriving after the load (late pictures, fonts) grows it again.
    QTextCursor cursor(page.browser->document());
    cursor.movePosition(QTextCursor::End);
    for (int i = 0; i < 6; ++i) {
        // Starting a new block each time adds height for certain; text appended to the last
        // paragraph might still fit on its line.
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("One more line of help text."));
    }
    QApplication::processEvents();
    EXPECT_GT(page.browser->height(), before);
    // The growth has to follow the same rule as the first load, not merely make the browser
    // taller.
    EXPECT_EQ(page.browser->height(), helpBrowserHeight(page.browser->document()->size().height()));

    // A wheel turn over the browser scrolls the page around it.
    QScrollBar* outer = page.area.verticalScrollBar();
    // Without a range the outer bar could not move, and the check after the wheel turn would fail
    // for the wrong reason.
    ASSERT_GT(outer->maximum(), 0);
    outer->setValue(0);
    const QPoint at(10, 10);
    // An angle delta of -120 is one notch downwards, so the outer value must rise from 0.
    QWheelEvent wheel(at, page.browser->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: only such wheel events travel to the
    // parents of a widget that leaves them unaccepted.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Uses notify because sendEvent would clear the spontaneous flag just set. The target is the
    // viewport, which is the widget that receives wheel events in a scroll area.
    qApp->notify(page.browser->viewport(), &wheel);
    EXPECT_GT(outer->value(), 0);
    // The browser itself must stay put; otherwise the turn would have been used up inside it.
    EXPECT_EQ(page.browser->verticalScrollBar()->value(), 0);
}

TEST(HyperlinkLabel, ClicksAndHoversOnlyWhileClickable)
{
    HyperlinkLabel label;
    label.setText(QStringLiteral("隐私政策"));
    QSignalSpy clicked(&label, &HyperlinkLabel::clicked);
    // Baseline for the state in which hovering must leave the style sheet untouched.
    const QString initial = label.styleSheet();

    // Sends a release with no press before it, since the release alone is what makes the label
    // report a click.
    auto release = [&](Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(500, 500), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &event);
    };
    // Returns the style sheet after the event, because the hover colour can be read from there
    // without painting.
    auto hover = [&](QEvent::Type type) {
        QEvent event(type);
        QApplication::sendEvent(&label, &event);
        return label.styleSheet();
    };

    label.setClickable(false);
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(hover(QEvent::Enter), initial);
    release(Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);

    label.setClickable(true);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(hover(QEvent::Enter).contains(QStringLiteral("#CCCCCC")));
    EXPECT_TRUE(hover(QEvent::Leave).contains(QStringLiteral("#FFFFFF")));
    // Only the left button counts, even while the label is clickable.
    release(Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    release(Qt::LeftButton); // outside the label: the position is not tested
    EXPECT_EQ(clicked.count(), 1);
}

TEST(IconButton, HoverSwapsColourAndPictureButKeepsSizes)
{
    // The first argument is the stem of the object names: "refreshQRCode" yields
    // "refreshQRCodeLabel" and "refreshQRCodeIcon". Style sheets that select these children by
    // name depend on it.
    IconButton button(QStringLiteral("refreshQRCode"), QStringLiteral("刷新"), QStringLiteral("#CCCCCC"),
                      QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
                      QStringLiteral(":/res/icon/button/refresh_default.png"),
                      QStringLiteral(":/res/icon/button/refresh_hover.png"),
                      QStringLiteral(":/res/icon/button/refresh_hover.png"), nullptr, true);
    EXPECT_EQ(button.textLabel()->objectName(), QStringLiteral("refreshQRCodeLabel"));
    EXPECT_EQ(button.iconLabel()->objectName(), QStringLiteral("refreshQRCodeIcon"));
    // The icon size that holds until setIconSize is called.
    EXPECT_EQ(button.iconLabel()->size(), QSize(23, 23));
    // Both sizes are changed before the hover, so the steps below would notice a hover that
    // rebuilds the style sheet with the default sizes.
    button.setFontSize(14);
    button.setIconSize(20);

    struct Step
    {
        QEvent::Type type;
        const char* colour;
        const char* icon;
    };
    // The order matters: Leave runs on the button that Enter has just changed, so it proves that
    // the default colour and picture come back.
    for (const Step& step : {Step{QEvent::Enter, "#FFFFFF", "refresh_hover.png"},
                             Step{QEvent::Leave, "#CCCCCC", "refresh_default.png"}}) {
        QEvent event(step.type);
        QApplication::sendEvent(&button, &event);
        const QString text = button.textLabel()->styleSheet();
        EXPECT_TRUE(text.contains(QStringLiteral("color: %1;").arg(QLatin1String(step.colour))));
        EXPECT_TRUE(text.contains(QStringLiteral("font-size: 14px;"))) << text.toStdString();
        EXPECT_TRUE(button.iconLabel()->styleSheet().contains(QLatin1String(step.icon)));
        EXPECT_EQ(button.iconLabel()->size(), QSize(20, 20));
    }

    // The underline holds through a hover; every left release clicks.
    button.setUnderline(true);
    // The underline is set first and the hover follows, since the hover writes the label's style
    // sheet anew and could drop it.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.textLabel()->styleSheet().startsWith(QStringLiteral("QLabel{text-decoration:underline;")));
    QSignalSpy clicked(&button, &IconButton::sigClicked);
    // Three releases but two clicks, because the right button in the middle is ignored.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::LeftButton}) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(1, 1), b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }
    EXPECT_EQ(clicked.count(), 2);

    // Text on the left of the picture.
    IconButton start(QStringLiteral("startNewScan"), QStringLiteral("新建工程"), QStringLiteral("#CCCCCC"),
                     QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
                     QStringLiteral(":/res/svg/icon_start_add_normal.svg"),
                     QStringLiteral(":/res/svg/icon_start_add_hover.svg"),
                     QStringLiteral(":/res/svg/icon_start_add_hover.svg"), nullptr, false);
    auto* layout = start.layout();
    // With false as the last constructor argument the text is layout item 0 and the picture item
    // 1.
    EXPECT_EQ(layout->itemAt(0)->widget(), start.textLabel());
    EXPECT_EQ(layout->itemAt(1)->widget(), start.iconLabel());
}

TEST(HelpWidgets, PicturesInBothLanguages)
{
    // The folder comes from a macro that must expand to a string literal, as QStringLiteral
    // accepts nothing else. It is created first because saving a picture does not create folders.
    const QString folder = QStringLiteral(NALOSCAN_HELP_PICTURES);
    QDir().mkpath(folder);
    NlSkin::apply(*qApp);
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        switchTo(language);
        QWidget panel;
        panel.setStyleSheet(QStringLiteral("QWidget#helpPanel{background-color: #3D3D3D;}"));
        // Must equal the name in the selector above. The selector keeps the grey background on the
        // panel itself instead of passing it on to the children.
        panel.setObjectName(QStringLiteral("helpPanel"));
        auto* layout = new QVBoxLayout(&panel);
        // Translated at run time in the "StartPage" context, so the language has to be switched
        // before the button is built.
        auto* start = new IconButton(QStringLiteral("startNewScan"), QCoreApplication::translate("StartPage", "新建工程"),
                                     QStringLiteral("#CCCCCC"), QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
                                     QStringLiteral(":/res/svg/icon_start_add_normal.svg"),
                                     QStringLiteral(":/res/svg/icon_start_add_hover.svg"),
                                     QStringLiteral(":/res/svg/icon_start_add_hover.svg"), &panel, false);
        start->setFontSize(28);
        layout->addWidget(start);
        auto* link = new HyperlinkLabel(&panel);
        link->setText(QStringLiteral("https://example.invalid"));
        layout->addWidget(link);
        auto* browser = new HelpBrowser(&panel);
        browser->setFixedWidth(300);
        browser->setSource(QUrl::fromUserInput(NaloScanGlobal::tutorialPagePath(QStringLiteral("meshsmoothpage"))));
        layout->addWidget(browser);
        layout->addStretch();
        panel.resize(340, 200);
        panel.show();
        QApplication::processEvents();
        // Comes after the events have run: the browser has its page height by then, and the panel
        // can grow from 200 pixels to fit it before the grab.
        panel.adjustSize();
        // The language goes into the file name, as in help-en_US.png, so the second round does not
        // overwrite the first.
        EXPECT_TRUE(panel.grab().save(folder + QStringLiteral("/help-%1.png").arg(language)));
    }
    switchTo(QStringLiteral("zh_CN"));
    // Takes the application's style sheet away again, so later tests in this process start without
    // it.
    qApp->setStyleSheet(QString());
}

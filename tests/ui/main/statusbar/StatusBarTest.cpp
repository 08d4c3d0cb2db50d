// The status bar's labels and scanner text, and the dock with its expand
// button on the edge of the central view.
#include "NlDockWidget.h"
#include "NlStatusBar.h"
#include "UiLanguage.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds the picture for a connection type from the bar's own path lookup, so the tests compare
// what is painted and not file names. The conversion to QImage is needed because QPixmap has no
// equality operator.
QImage iconImage(int type)
{
    return QPixmap(NlStatusBar::connectIconPath(type)).toImage();
}

} // namespace

// All four setters put "| " before a non-empty text and clear the label for an empty one. Three of
// the labels also hide while empty; the suffix label stays visible.
TEST(NlStatusBar, AccessoryAndSuffixTexts)
{
    NlStatusBar bar;
    // isVisible() is true only when the parent is shown too, so without this the visibility checks
    // would read false whatever the setters did.
    bar.show();
    using Setter = void (NlStatusBar::*)(const QString&);
    const struct
    {
        Setter set;
        NlStatusBar::Label label;
        bool hidesWhenEmpty;
    } cases[] = {{&NlStatusBar::setDualAxisTurntableText, NlStatusBar::DualAxisTurntable, true},
                 {&NlStatusBar::setHumanTurntableText, NlStatusBar::HumanTurntable, true},
                 {&NlStatusBar::setStabilizerText, NlStatusBar::Stabilizer, true},
                 {&NlStatusBar::setSuffixText, NlStatusBar::Suffix, false}};
    for (const auto& c : cases) {
        QLabel* label = bar.label(c.label);
        // Before a text is set, the label must already be in its empty state.
        EXPECT_EQ(label->isVisible(), !c.hidesWhenEmpty) << c.label;
        (bar.*c.set)(QStringLiteral("x"));
        EXPECT_EQ(label->text(), QStringLiteral("| x")) << c.label;
        EXPECT_TRUE(label->isVisible()) << c.label;
        (bar.*c.set)(QString());
        // The separator goes with the text: a null string gives "", not a lone "| ".
        EXPECT_EQ(label->text(), QString()) << c.label;
        EXPECT_EQ(label->isVisible(), !c.hidesWhenEmpty) << c.label;
    }
    EXPECT_EQ(bar.label(NlStatusBar::ConnectIcon)->objectName(), QStringLiteral("statusScannerConnected"));
    EXPECT_EQ(bar.label(NlStatusBar::ConnectText)->objectName(), QStringLiteral("statusTip"));
    bar.setIndentWidth(8);
    EXPECT_EQ(bar.label(NlStatusBar::Indent)->width(), 8);
}

// The trailing note names the processor the settings chose and follows the
// language; a text set over it stays as it was given.
TEST(NlStatusBar, AccelerationNoteFollowsTheLanguage)
{
    NlStatusBar bar;
    QLabel* suffix = bar.label(NlStatusBar::Suffix);
    const struct
    {
        bool gpu;
        const char* chinese;
        const char* english;
    } cases[] = {{true, "| GPU加速", "| GPU acceleration"}, {false, "| CPU加速", "| CPU acceleration"}};
    for (const auto& c : cases) {
        bar.setAcceleration(c.gpu);
        EXPECT_EQ(suffix->text(), QString::fromUtf8(c.chinese));
        // Qt posts language changes to top-level widgets as events, so the label is read only
        // after the event loop has run.
        ASSERT_TRUE(nltest::useEnglish(true));
        QCoreApplication::processEvents();
        EXPECT_EQ(suffix->text(), QString::fromUtf8(c.english));
        // Going back shows that the note is rebuilt from the stored choice, and gives the next
        // pass the Chinese text its first check expects.
        nltest::useEnglish(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(suffix->text(), QString::fromUtf8(c.chinese));
    }
    // A given text must also end the note's link to the language: after the switch it stays "| x"
    // and does not turn back into the CPU note of the last case.
    bar.setSuffixText(QStringLiteral("x"));
    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(suffix->text(), QStringLiteral("| x"));
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
}

TEST(NlStatusBar, ConnectTypeChoosesTheIcon)
{
    // If both icons were alike, or both failed to load and gave null images, the comparisons below
    // would pass whatever the bar showed.
    ASSERT_NE(iconImage(0), iconImage(1));
    NlStatusBar bar;
    // Type 2 has no icon of its own and falls back to that of type 0.
    for (const auto& c : {std::pair<int, int>{1, 1}, {0, 0}, {2, 0}}) {
        bar.setConnectType(c.first);
        EXPECT_EQ(bar.label(NlStatusBar::ConnectIcon)->pixmap(Qt::ReturnByValue).toImage(), iconImage(c.second)) << c.first;
    }
}

TEST(NlStatusBar, ScannerConnectionShowsIconAndText)
{
    NlStatusBar bar;
    bar.show();
    QLabel* icon = bar.label(NlStatusBar::ConnectIcon);
    QLabel* text = bar.label(NlStatusBar::ConnectText);
    EXPECT_FALSE(icon->isVisible());
    const struct
    {
        ScannerLinkState state;
        int mode;
        const char* link;
        const char* text;
        bool icon;
        int iconType;
    } cases[] = {
        {ScannerLinkState::Connecting, 0, "", "扫描仪连接中 | 连接方式 USB", false, 0},
        {ScannerLinkState::Connected, 0, "USB3.0", "USB3.0 已连接", true, 0},
        {ScannerLinkState::Connecting, 1, "", "扫描仪连接中 | 连接方式 Wi-Fi", false, 1},
        {ScannerLinkState::Connected, 1, "", "Wi-Fi 已连接", true, 1},
        {ScannerLinkState::Absent, 1, "", "未找到可用扫描仪...", false, 1},
    };
    for (const auto& c : cases) {
        // The rows run on one bar, so each also checks the change from the row before: row 2 shows
        // the icon, row 3 must hide it again and switch its picture. The picture follows the mode
        // even while hidden.
        bar.setScanner(c.state, c.mode, QString::fromLatin1(c.link));
        EXPECT_EQ(text->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(icon->isVisible(), c.icon) << c.text;
        EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), iconImage(c.iconType)) << c.text;
    }
    bar.setScanner(ScannerLinkState::Connected, 0, QStringLiteral("USB2.0"));
    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(text->text(), QStringLiteral("USB2.0 connected"));
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(text->text(), QStringLiteral("USB2.0 已连接"));
}

TEST(NlDockWidget, ButtonPlacement)
{
    // The height is centred with whole numbers: 70 + 501 / 2 - 52 / 2 = 70 + 250 - 26 = 294. On
    // the right, x is 10 + 800 - 20 = 790; a side that is neither left nor right gives x = 0.
    const QRect central(10, 70, 800, 501);
    const QSize button(20, 52);
    EXPECT_EQ(NlDockWidget::expandButtonPosition(NlDockWidget::Left, central, button), QPoint(10, 294));
    EXPECT_EQ(NlDockWidget::expandButtonPosition(NlDockWidget::Right, central, button), QPoint(790, 294));
    EXPECT_EQ(NlDockWidget::expandButtonPosition(3, central, button), QPoint(0, 294));
}

TEST(NlDockWidget, ButtonFollowsTheViewAndTogglesThePanel)
{
    QMainWindow window;
    auto* central = new QWidget;
    window.setCentralWidget(central);
    auto* panel = new QWidget;
    panel->setMinimumSize(200, 100);
    auto* dock = new NlDockWidget(panel, NlDockWidget::Right, &window);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();

    QPushButton* button = dock->expandButton();
    EXPECT_EQ(button->objectName(), QStringLiteral("rightPanelExpandBtn"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->toolTip(), QStringLiteral("收起"));
    // Reads the view's geometry anew on each call, so it holds after a resize. The 26 is half of
    // the 52 px button height used in the placement test.
    auto flushRight = [&] {
        const QRect c = central->geometry();
        EXPECT_EQ(button->geometry().right(), c.right());
        EXPECT_EQ(button->y(), c.y() + c.height() / 2 - 26);
    };
    flushRight();
    window.resize(1200, 800);
    QCoreApplication::processEvents();
    flushRight();

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->toolTip(), QStringLiteral("展开")) << "the tip follows the click";
    // A resize places the button again, which must not reset its tip.
    window.resize(1100, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(button->toolTip(), QStringLiteral("展开"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());

    // This hides the whole dock, where the click hid only the panel; the button has to follow the
    // dock both ways.
    dock->toggleViewAction()->trigger();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(button->isVisible());
    dock->toggleViewAction()->trigger();
    EXPECT_TRUE(button->isVisible());

    // A dock taken away takes its button off the view.
    QPointer<QPushButton> left(button);
    // QPointer becomes null when its object is destroyed, so the button can be checked after the
    // delete without touching freed memory.
    delete dock;
    EXPECT_TRUE(left.isNull());
}

// The waiting panels: the check panel starts again from 0 with its new text,
// centred over its parent; the connect panel's bar rises by 10 per tick and
// halts at 90 with its timer stopped, with or without its title bar.

#include "CalibWaitCheckWidget.h"
#include "CalibWaitConnectWidget.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "WidgetTitleBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <vector>

namespace {

// Looks up the panels' inner slider, label and timer by object name and compares them with what
// the public calls should cause. The check panel is shown twice with progress left over in
// between, then once more after its parent has moved. The connect panel runs on its real timer,
// sped up, while each slider change is recorded and the captured log is counted. start has to come
// before the timer and title bar checks, and finish ends each run.
TEST(CalibWaitCheckWidgetTest, ShowWithTextStartsFromZeroCentredOverTheParent)
{
    QWidget host;
    host.resize(1200, 800);
    auto* mask = new QWidget(&host);
    mask->setGeometry(0, 0, 1200, 800);
    host.show();
    auto* panel = new CalibWaitCheckWidget(mask);
    panel->hide();
    auto* info = panel->findChild<QLabel*>(QStringLiteral("calibWaitCheckInfoLabel"));
    auto* bar = panel->findChild<QSlider*>(QStringLiteral("calibWaitCheckSlider"));
    ASSERT_TRUE(info && bar);
    EXPECT_EQ(info->text(), QStringLiteral("检测完成，精度计算中…"));
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(panel->size(), QSize(440, 118));

    panel->showWithText(QStringLiteral("检测完成，精度计算中…"));
    // Leaves a value other than 0 behind, without which the return to 0 below would prove nothing.
    panel->setProgress(70);
    EXPECT_EQ(bar->value(), 70);
    panel->hide();

    panel->showWithText(QStringLiteral("正在写入结果，请稍等…"));
    EXPECT_EQ(panel->progress(), 0);
    EXPECT_EQ(info->text(), QStringLiteral("正在写入结果，请稍等…"));
    EXPECT_TRUE(panel->isVisible());
    // The panel's geometry is in its parent's coordinates, so it is compared with the parent's
    // rect. For 1200 by 800 the centre is 599, 399, and a panel of 440 by 118 meets it at 380,
    // 341.
    EXPECT_EQ(panel->geometry().center(), mask->rect().center());
    panel->setProgress(100);
    EXPECT_EQ(panel->progress(), 100);

    // A parent away from its own parent's corner: still centred on it.
    mask->setGeometry(100, 50, 600, 400);
    // The place is worked out again on this call. The expected centre is 299, 199; adding the
    // parent's own offset by mistake would give 399, 249.
    panel->showWithText(QStringLiteral("标定中，请稍等…"));
    EXPECT_EQ(panel->geometry().center(), mask->rect().center());
}

TEST(CalibWaitConnectWidgetTest, BarHaltsAtNinetyAndTheTimerStops)
{
    for (bool entering : {false, true}) {
        SCOPED_TRACE(entering);
        CalibWaitConnectWidget panel;
        auto* bar = panel.findChild<QSlider*>(QStringLiteral("calibWaitConnectSlider"));
        auto* timer = panel.findChild<QTimer*>(QStringLiteral("calibWaitConnectTimer"));
        auto* titleBar = panel.findChild<WidgetTitleBar*>();
        ASSERT_TRUE(bar && timer && titleBar);
        EXPECT_EQ(timer->interval(), 100);
        std::vector<int> values;
        QObject::connect(bar, &QSlider::valueChanged, [&values](int v) { values.push_back(v); });
        // QSlider signals only real changes. Starting from 40 makes the reset to 0 in start show
        // up as the first recorded value; from 0 it would be silent and the list would begin at
        // 10.
        bar->setValue(40);
        values.clear();
        // Emptied just before start, so the counts below belong to this round alone.
        nltest::LogCapture::instance().clear();

        panel.start(entering);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(titleBar->isVisible(), entering);
        auto* close = titleBar->findChild<QPushButton*>(QStringLiteral("titleCloseBtn"));
        ASSERT_NE(close, nullptr);
        if (entering) {
            EXPECT_TRUE(close->isVisible());
        }
        const QString text = entering ? QStringLiteral("标定程序载入中，请稍等...")
                                      : QStringLiteral("正在退出标定程序，请稍等…");
        bool textShown = false;
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            // The label must be visible too, as a hidden one may hold the same text.
            textShown = textShown || (label->isVisible() && label->text() == text);
        }
        EXPECT_TRUE(textShown);
        EXPECT_TRUE(timer->isActive());

        // Short ticks: the steps, not the wall time, are under test.
        timer->setInterval(1);
        EXPECT_TRUE(nltest::waitUntil([&] { return !timer->isActive(); }, 5000));
        const std::vector<int> expected = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
        EXPECT_EQ(values, expected);
        EXPECT_EQ(panel.progress(), 90);
        EXPECT_EQ(nltest::LogCapture::instance().count("timer start"), 1);
        // Counted before finish, so the one stop is that of the halt at 90 and not of the closing.
        EXPECT_EQ(nltest::LogCapture::instance().count("timer stop"), 1);
        // The halt leaves the panel up; it is finish that takes it away.
        EXPECT_TRUE(panel.isVisible());

        panel.finish();
        EXPECT_FALSE(panel.isVisible());
        EXPECT_FALSE(timer->isActive());
    }
}

TEST(CalibWaitConnectWidgetTest, TitleBarCloseIsReported)
{
    CalibWaitConnectWidget panel;
    int closes = 0;
    QObject::connect(&panel, &CalibWaitConnectWidget::sigClose, [&closes] { ++closes; });
    // Started as entering, the case in which the title bar with its close button is shown.
    panel.start(true);
    auto* close = panel.findChild<QPushButton*>(QStringLiteral("titleCloseBtn"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(closes, 1);
    panel.finish();
}

} // namespace

// The progress panel and the state bar.
#include "NlProgressWidget.h"
#include "StripedProgressBar.h"
#include "WidgetStateBar.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

// Checks what two small widgets show and report. The state bar puts " | " before a later text only
// if that text is not empty, and the progress panel signals a press on its close button without
// hiding itself.
TEST(WidgetStateBar, SeparatorsOnlyBeforeNonEmptyTexts)
{
    WidgetStateBar bar;
    bar.setFirstText(QStringLiteral("扫描中"));
    bar.setSecondText(QStringLiteral("30 fps"));
    bar.setThirdText(QString());
    bar.setRightText(QStringLiteral("right"));
    EXPECT_EQ(bar.label(0)->text(), QStringLiteral("扫描中"));
    EXPECT_EQ(bar.label(1)->text(), QStringLiteral(" | 30 fps"));
    EXPECT_EQ(bar.label(2)->text(), QString());
    EXPECT_TRUE(bar.label(3)->isHidden());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar.label(i)->objectName(), QStringLiteral("stateTip"));
    }
    // Valid indexes run from 0 to 3; past them the result is null.
    EXPECT_EQ(bar.label(4), nullptr);
}

TEST(NlProgressWidget, CloseReportsAndLeavesThePanelShown)
{
    NlProgressWidget panel(QStringLiteral("文件导入中…"), QStringLiteral("正在处理"));
    panel.show();
    QSignalSpy closed(&panel, &NlProgressWidget::sigClosed);
    // Looked up by type alone, which relies on the close button being the panel's first push
    // button.
    QPushButton* close = panel.findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(closed.count(), 1);
    // Closing is left to the listener, so the panel must stay visible and still accept values.
    EXPECT_TRUE(panel.isVisible());
    panel.setValue(70);
    EXPECT_EQ(panel.bar()->value(), 70);
    EXPECT_EQ(panel.width(), 440);
}

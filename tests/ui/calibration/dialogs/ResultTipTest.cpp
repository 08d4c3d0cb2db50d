// The calibration question box: the button pressed comes back from exec
// (1 left, 2 right, 3 export, 0 closed otherwise), buttons exist only for
// texts given, and an export button widens the box from 440 to 600.

#include "CalibResultTip.h"

#include "NlDefaultFixedButton.h"
#include "NlNormalButton.h"
#include "NlNormalFixedButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Drives the question box through its real modal loop. runWith queues an action, enters exec and
// hands back its result, while the action finds a button by its text and clicks it, as a user
// would. Sizes and visible buttons are gathered inside the action, because the box is hidden once
// exec has returned, and are compared afterwards. The test of kinds and places uses show instead,
// since it presses nothing.
QPushButton* buttonWithText(const CalibResultTip& tip, const QString& text)
{
    for (QPushButton* button : tip.findChildren<QPushButton*>()) {
        // An empty text matches nothing, so a button without a text is not taken for the one
        // wanted.
        if (!text.isEmpty() && button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

QList<QPushButton*> visibleButtons(const CalibResultTip& tip)
{
    QList<QPushButton*> shown;
    for (QPushButton* button : tip.findChildren<QPushButton*>()) {
        // isVisible is false for every child of a hidden box, so the list means something only
        // while the box is up.
        if (button->isVisible()) {
            shown << button;
        }
    }
    return shown;
}

// Runs the box; act runs once the box is up, inside its loop. A box that
// act left open is closed, so a failing check cannot hang the test.
int runWith(CalibResultTip& tip, const std::function<void()>& act)
{
    // The timer is queued before exec and fires when exec's loop turns. Both references stay
    // valid, because exec holds this function until the box ends.
    QTimer::singleShot(0, &tip, [&tip, &act] {
        act();
        if (tip.isVisible()) {
            ADD_FAILURE() << "box still open";
            tip.close();
        }
    });
    return tip.exec();
}

TEST(CalibResultTipTest, ExecReturnsTheButtonPressedAndTheBoxTakesItsWidth)
{
    const QString right = QStringLiteral("确定2");
    const QString left = QStringLiteral("取消");
    const QString exportText = QStringLiteral("导出日志");
    struct Case
    {
        QString right, left, exportText;
        bool leftIsDefault;
        QString press;
        int result;
        int contentWidth;
        int infoWidth;
    };
    const Case cases[] = {
        {right, QString(), QString(), false, right, 2, 440, 392},
        {right, left, QString(), false, left, 1, 440, 392},
        {right, left, QString(), true, right, 2, 440, 392},
        {right, left, exportText, false, exportText, 3, 600, 552},
        {right, left, exportText, true, left, 1, 600, 552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press.toStdString() + " " + std::to_string(c.contentWidth));
        auto tip = CalibResultTip::create(QStringLiteral("标定完成"), QStringLiteral("精度合格"), c.right, c.left,
                                          c.exportText, c.leftIsDefault);
        QList<QPushButton*> shown;
        // The -1 stays if the action returns early, so the width checks fail then as well.
        int contentWidth = -1;
        int infoWidth = -1;
        const int result = runWith(*tip, [&] {
            // Lets pending layout work finish, so that the widths read below are the final ones.
            QApplication::processEvents();
            shown = visibleButtons(*tip);
            auto* info = tip->findChild<QLabel*>(QStringLiteral("calibResultInfoLabel"));
            // An ASSERT in the lambda leaves the lambda alone, not the test. The box is then still
            // open, and runWith closes it and reports that.
            ASSERT_NE(info, nullptr);
            infoWidth = info->width();
            contentWidth = info->parentWidget()->width();
            QPushButton* press = buttonWithText(*tip, c.press);
            ASSERT_NE(press, nullptr);
            // The click comes last: it ends the box, after which visibleButtons would find
            // nothing.
            press->click();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(tip->isVisible());
        EXPECT_EQ(contentWidth, c.contentWidth);
        EXPECT_EQ(infoWidth, c.infoWidth);
        // Only the box's own buttons: no close button in the title bar.
        const int expected = 1 + (c.left.isEmpty() ? 0 : 1) + (c.exportText.isEmpty() ? 0 : 1);
        EXPECT_EQ(shown.size(), expected);
    }
}

TEST(CalibResultTipTest, ButtonKindsAndPlaces)
{
    for (bool leftIsDefault : {false, true}) {
        SCOPED_TRACE(leftIsDefault);
        CalibResultTip tip(QStringLiteral("标定失败"), QStringLiteral("相机参数异常"), QStringLiteral("重新标定"),
                           QStringLiteral("退出"), QStringLiteral("导出日志"), leftIsDefault);
        tip.show();
        QApplication::processEvents();
        QPushButton* right = buttonWithText(tip, QStringLiteral("重新标定"));
        QPushButton* left = buttonWithText(tip, QStringLiteral("退出"));
        QPushButton* exportButton = buttonWithText(tip, QStringLiteral("导出日志"));
        ASSERT_TRUE(right && left && exportButton);
        // The right button is of the default kind in both rounds, whereas the left one changes its
        // class with leftIsDefault. The box can thus hold two default buttons.
        EXPECT_NE(qobject_cast<NlDefaultFixedButton*>(right), nullptr);
        EXPECT_EQ(qobject_cast<NlDefaultFixedButton*>(left) != nullptr, leftIsDefault);
        EXPECT_EQ(qobject_cast<NlNormalFixedButton*>(left) != nullptr, !leftIsDefault);
        EXPECT_NE(qobject_cast<NlNormalButton*>(exportButton), nullptr);
        for (QPushButton* button : {right, left, exportButton}) {
            EXPECT_EQ(button->height(), 35);
        }
        // Export at the bottom left, then left and right at the bottom right.
        EXPECT_LT(exportButton->geometry().right(), left->x());
        EXPECT_LT(left->geometry().right(), right->x());
        // QRect::right is x + width - 1, hence the extra 1 besides the margin of 24. In a parent
        // 600 wide the button's last pixel column is 575.
        EXPECT_EQ(right->geometry().right(), right->parentWidget()->width() - 1 - 24);
        EXPECT_EQ(exportButton->x(), 24);
        EXPECT_EQ(left->y(), right->y());
        tip.hide();
    }
}

TEST(CalibResultTipTest, EachExecReportsOnlyItsOwnButton)
{
    // One box serves all three runs on purpose, as a fresh one for each could not show a result
    // carried over from the run before.
    CalibResultTip tip(QStringLiteral("标定完成"), QStringLiteral("精度合格"), QStringLiteral("保存结果"),
                       QStringLiteral("放弃"), QString(), false);
    EXPECT_EQ(runWith(tip, [&] { buttonWithText(tip, QStringLiteral("放弃"))->click(); }), 1);
    // Closed without a button the second time: 0, not the earlier 1.
    EXPECT_EQ(runWith(tip, [&] { tip.close(); }), 0);
    EXPECT_EQ(runWith(tip, [&] { buttonWithText(tip, QStringLiteral("保存结果"))->click(); }), 2);
}

TEST(CalibResultTipTest, EscapeDoesNotEndTheBox)
{
    CalibResultTip tip(QStringLiteral("标定完成"), QStringLiteral("精度合格"), QStringLiteral("保存结果"),
                       QString(), QString(), false);
    // Read inside the action, before the save button closes the box; afterwards it would be false
    // in any case.
    bool openAfterEscape = false;
    const int result = runWith(tip, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key at once, and processEvents then runs any close that the key
        // may have queued. A plain QDialog rejects on Escape, which would give 0 here instead of
        // 2.
        QApplication::sendEvent(&tip, &escape);
        QApplication::processEvents();
        openAfterEscape = tip.isVisible();
        buttonWithText(tip, QStringLiteral("保存结果"))->click();
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(result, 2);
}

} // namespace

// Buttons, results and keys of the message box.
#include "NlDefaultButton.h"
#include "NlImageTextButton.h"
#include "NlMessageBox.h"
#include "NlNormalButton.h"
#include "NlTitleBar.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Buttons of the button row, left to right.
QList<QPushButton*> rowButtons(QWidget* box)
{
    // findChildren() walks the whole tree in no promised screen order, and isVisible() is false
    // until the box is shown. Call this while the box is open; before that the list is empty.
    QList<QPushButton*> buttons;
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        // Push buttons sitting directly in the title bar, such as its close button, are not part
        // of the row.
        if (!qobject_cast<NlTitleBar*>(button->parentWidget()) && button->isVisible()) {
            buttons.append(button);
        }
    }
    // Compared in window coordinates, because x() inside the parent means nothing between two
    // buttons with different parents.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    return buttons;
}

QStringList texts(const QList<QPushButton*>& buttons)
{
    QStringList result;
    for (QPushButton* button : buttons) {
        result << button->text();
    }
    return result;
}

// Runs act inside the modal loop of the next box that is shown.
void whenModal(const std::function<void(NlMessageBox*)>& act)
{
    // The shot is queued before the box opens and fires once the modal loop runs, so whenModal()
    // has to come before the blocking call. act is copied, because the reference may be to a
    // temporary that is gone by then.
    QTimer::singleShot(0, [act]() {
        auto* box = qobject_cast<NlMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(box);
    });
}

using StaticBox = int (*)(QWidget*, const QString&, const QString&, int, int);

} // namespace

TEST(NlMessageBox, StaticFunctionsButtonSetsOrderAndResults)
{
    struct Case {
        const char* name;
        StaticBox function;
        int buttons;
        int defaultButton;
        QStringList leftToRight;
        int rightValue; // value of the rightmost (accent) button
    };
    // warning and critical get the same arguments, Close with Ok as default, yet warning is
    // expected to show 关闭 alone and return Close, while critical shows 关闭 and 确定 and returns Ok.
    // Yes and No carry the same captions as Ok and Cancel, so the returned value has to tell those
    // sets apart.
    const Case cases[] = {
        {"information", &NlMessageBox::information, QMessageBox::Ok, 0, {"确定"}, QMessageBox::Ok},
        {"warning", &NlMessageBox::warning, QMessageBox::Close, QMessageBox::Ok, {"关闭"}, QMessageBox::Close},
        {"critical", &NlMessageBox::critical, QMessageBox::Close, QMessageBox::Ok, {"关闭", "确定"}, QMessageBox::Ok},
        {"question", &NlMessageBox::question, QMessageBox::Yes | QMessageBox::No, 0, {"取消", "确定"},
         QMessageBox::Yes},
        {"success", &NlMessageBox::success, QMessageBox::Ok | QMessageBox::Cancel, 0, {"取消", "确定"},
         QMessageBox::Ok},
        {"information", &NlMessageBox::information, QMessageBox::Save | QMessageBox::Open | QMessageBox::Help, 0,
         {"帮助", "打开", "保存"}, QMessageBox::Save},
    };
    for (const Case& c : cases) {
        QStringList shown;
        bool rightIsAccent = false;
        // Capturing by reference works because the call below returns after the box has closed,
        // while shown and rightIsAccent still exist.
        whenModal([&](NlMessageBox* box) {
            const QList<QPushButton*> buttons = rowButtons(box);
            shown = texts(buttons);
            if (!buttons.isEmpty()) {
                rightIsAccent = qobject_cast<NlDefaultButton*>(buttons.last()) != nullptr;
                buttons.last()->click();
            }
        });
        EXPECT_EQ(c.function(nullptr, QStringLiteral("标题"), QStringLiteral("消息"), c.buttons, c.defaultButton),
                  c.rightValue)
            << c.name;
        EXPECT_EQ(shown, c.leftToRight) << c.name;
        EXPECT_TRUE(rightIsAccent) << c.name;
    }
}

TEST(NlMessageBox, LeftButtonAndTitleBarClose)
{
    whenModal([](NlMessageBox* box) { rowButtons(box).first()->click(); });
    EXPECT_EQ(NlMessageBox::question(nullptr, "t", "m", QMessageBox::Yes | QMessageBox::No, 0), QMessageBox::No);

    // rowButtons() leaves this button out, so it is looked up by object name. It yields Close
    // although the box offers Ok alone.
    whenModal([](NlMessageBox* box) { box->findChild<QPushButton*>(QStringLiteral("dialogCloseBtn"))->click(); });
    EXPECT_EQ(NlMessageBox::information(nullptr, "t", "m", QMessageBox::Ok, 0), QMessageBox::Close);

    // Closed some other way before anything was chosen.
    NlMessageBox box(QStringLiteral("t"), QStringLiteral("m"), 1, QMessageBox::Ok);
    QTimer::singleShot(0, &box, [&box]() { box.close(); });
    // A direct close() gives 0, unlike the title bar button, which gives Close.
    EXPECT_EQ(box.exec(), 0);
}

TEST(NlMessageBox, ReturnClicksFirstButtonOrOnlyRecordsDefault)
{
    {
        // The focused Cancel button must not take over the Return key.
        NlMessageBox box(QStringLiteral("t"), QStringLiteral("m"), 4, QMessageBox::Ok | QMessageBox::Cancel);
        QTimer::singleShot(0, &box, [&box]() {
            // Cancel stands left of OK, so first() is Cancel. The key is sent to the box itself,
            // so the result Ok comes from the box's own handling of Return.
            rowButtons(&box).first()->setFocus();
            QTest::keyClick(&box, Qt::Key_Return);
        });
        EXPECT_EQ(box.exec(), QMessageBox::Ok);
    }
    {
        NlMessageBox box(QStringLiteral("t"), QStringLiteral("m"), 4, QMessageBox::Ok | QMessageBox::Cancel);
        // With a default set, Return is expected to note Cancel and leave the box open. The
        // close() afterwards ends exec(), which then returns Cancel rather than 0.
        box.setDefaultButton(QMessageBox::Cancel);
        bool openAfterReturn = false;
        QTimer::singleShot(0, &box, [&]() {
            // Focus goes to OK, so that a Return taken by the focused button would show up as Ok.
            rowButtons(&box).last()->setFocus();
            QTest::keyClick(&box, Qt::Key_Return);
            openAfterReturn = box.isVisible();
            box.close();
        });
        EXPECT_EQ(box.exec(), QMessageBox::Cancel);
        EXPECT_TRUE(openAfterReturn);
    }
    {
        NlMessageBox box(QStringLiteral("t"), QStringLiteral("m"), 1, 0);
        bool openAfterKeys = false;
        QTimer::singleShot(0, &box, [&]() {
            QTest::keyClick(&box, Qt::Key_Return); // no button: nothing
            QTest::keyClick(&box, Qt::Key_Escape);
            openAfterKeys = box.isVisible();
            // Neither key ends the loop here, so the box has to be closed by hand for exec() to
            // return.
            box.close();
        });
        EXPECT_EQ(box.exec(), 0);
        EXPECT_TRUE(openAfterKeys);
    }
}

TEST(NlMessageBox, CallerButtonsStandRightToLeftInAddingOrder)
{
    NlMessageBox box(QStringLiteral("保存成功"), QString(), QStringLiteral("/tmp/out"), 0, 0, 0);
    auto* open = new NlImageTextButton(QStringLiteral("打开文件夹"), QStringLiteral(":/res/icon/button/icon_export_file.svg"));
    auto* ok = new NlNormalButton(QStringLiteral("确定"));
    // The first one added stands rightmost, with ok to its left. Adding open a second time changes
    // nothing: two captions are expected, not three.
    box.addButtonWidget(open, 2);
    box.addButtonWidget(ok, 1);
    box.addButtonWidget(open, 2);
    box.registerButton(ok, 7); // already there: value stays 1

    QStringList shown;
    QTimer::singleShot(0, &box, [&]() {
        shown = texts(rowButtons(&box));
        open->click();
    });
    EXPECT_EQ(box.exec(), 2);
    EXPECT_EQ(shown, (QStringList{"确定", "打开文件夹"}));
    EXPECT_EQ(open->parentWidget()->window(), &box);

    // A second exec() on the same box must give a fresh result, 1 and not the 2 of the first run.
    // It also shows that 7 did not replace the value of ok.
    QTimer::singleShot(0, &box, [&]() { ok->click(); });
    EXPECT_EQ(box.exec(), 1);
}

TEST(NlMessageBox, AddedButtonsAndRemoval)
{
    NlMessageBox box;
    QPushButton* first = box.addButton(QStringLiteral("继续"), 100);
    QPushButton* second = box.addButton(QStringLiteral("放弃"), 101);
    // A value without a caption still makes a button, which is why the captions below start with
    // an empty string.
    QPushButton* unknown = box.addStandardButton(0x40);
    EXPECT_NE(qobject_cast<NlDefaultButton*>(first), nullptr);
    EXPECT_NE(qobject_cast<NlNormalButton*>(second), nullptr);
    EXPECT_TRUE(unknown->text().isEmpty());

    // removeButton() takes the button out without deleting it. It has no parent afterwards, so the
    // test deletes it at the end.
    box.removeButton(second);
    EXPECT_EQ(second->parent(), nullptr);
    QStringList shown;
    QTimer::singleShot(0, &box, [&]() {
        shown = texts(rowButtons(&box));
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(box.exec(), 100);
    EXPECT_EQ(shown, (QStringList{"", "继续"}));
    delete second;
}

TEST(NlMessageBox, HeadlineIconReplacesSmallIconAndLongTextWraps)
{
    // A headline brings a 48 pixel icon named errorIcon and a firmwareUpgradeTitle label. With an
    // empty headline, as in small, there is a 24 pixel icon and no such label.
    NlMessageBox withHeadline(QStringLiteral("升级"), QStringLiteral("升级失败"), QStringLiteral("请重试"), 3,
                              QStringLiteral("firmwareUpgradeWarningIcon"), QMessageBox::Ok);
    auto* big = withHeadline.findChild<QLabel*>(QStringLiteral("errorIcon"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->size(), QSize(48, 48));
    EXPECT_EQ(withHeadline.findChild<QLabel*>(QStringLiteral("firmwareUpgradeWarningIcon")), nullptr);
    EXPECT_NE(withHeadline.findChild<QLabel*>(QStringLiteral("firmwareUpgradeTitle")), nullptr);

    NlMessageBox small(QStringLiteral("t"), QString(), QStringLiteral("m"), 0, 2, QMessageBox::Ok);
    auto* icon = small.findChild<QLabel*>(QStringLiteral("firmwareUpgradeWarningIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(24, 24));
    EXPECT_EQ(small.findChild<QLabel*>(QStringLiteral("firmwareUpgradeTitle")), nullptr);

    NlMessageBox shortBox(QStringLiteral("t"), QStringLiteral("短"), 1, QMessageBox::Ok);
    // The text is meant to be too long for one line of the 392 pixel label, so the box must grow
    // in height while its width stays 450.
    NlMessageBox longBox(QStringLiteral("t"), QString(40, QChar(0x6587)) + QStringLiteral(" long message text"), 1,
                         QMessageBox::Ok);
    shortBox.show();
    longBox.show();
    auto* label = longBox.findChild<QLabel*>(QStringLiteral("titleLabel"));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->width(), 392);
    EXPECT_EQ(longBox.width(), 450);
    EXPECT_EQ(shortBox.width(), 450);
    EXPECT_GT(longBox.height(), shortBox.height());
}

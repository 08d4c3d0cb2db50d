// Drop-down lists, split buttons, menu rows and icon menus.
#include "ComboBoxButton.h"
#include "ComboxListItem.h"
#include "ComboxListWidget.h"
#include "EditMenuItem.h"
#include "NlComboBox.h"
#include "NlIconMenu.h"
#include "NlTipButton.h"
#include "QMenuWidget.h"
#include "StartMenuItem.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

TEST(ComboBoxButton, DropDownOpensAtTheArrowCorner)
{
    // Arrow 20 x 40 released at (5, 10) with the cursor at (1000, 500):
    // its bottom-right corner is (1015, 530).
    const struct {
        int orientation;
        bool emits;
        // With a list 88 wide, orientation 0 centres it on the corner: 1015 - 44 = 971.
        // Orientation 1 ends it 8 px left of the corner: 1015 - 88 - 8 = 919. Both open 8 px below
        // 530. Orientation 2 yields no point.
        QPoint point;
    } cases[] = {{0, true, {1015 - 44, 538}}, {1, true, {1015 - 88 - 8, 538}}, {2, false, {}}};
    for (const auto& c : cases) {
        QPoint point;
        EXPECT_EQ(ComboBoxButton::dropDownPoint(c.orientation, {5, 10}, {1000, 500}, {20, 40}, 88, &point), c.emits);
        // The point is an output that counts only when the call returns true, so it is not
        // compared for the refused orientation.
        if (c.emits) {
            EXPECT_EQ(point, c.point) << c.orientation;
        }
    }

    ComboBoxButton button(0);
    button.setCtrlSize(68, 40);
    button.setComboSize(20, 40);
    // Shown first because isVisible() is false for a child of a hidden parent, which would make
    // the visibility checks below meaningless.
    button.show();
    QSignalSpy arrow(&button, &ComboBoxButton::sigArrowBtnClicked);
    QTest::mouseClick(button.comboButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(arrow.count(), 1);
    button.setComboEnable(false); // the arrow stays but reports nothing
    QTest::mouseClick(button.comboButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(arrow.count(), 1);
    EXPECT_TRUE(button.comboButton()->isVisible());
    // Leaving combination mode hides the arrow and also clears the property on the main button, so
    // the two have to change together.
    button.setCombination(false);
    EXPECT_FALSE(button.comboButton()->isVisible());
    EXPECT_FALSE(button.ctrlButton()->property("isCombination").toBool());
}

TEST(ComboxListWidget, IndexesCountSeparatorsAndDuplicates)
{
    ComboxListWidget list(200);
    // The rows become 0 text, 1 separator, 2 and 3 duplicates. The duplicates share text and the
    // second argument and differ only in their data, 2 and 3.
    list.addItem(QStringLiteral("单帧"), QString(), 1);
    list.insertSeparator(1);
    list.addItem(QStringLiteral("连续"), QStringLiteral("set"), 2);
    list.addItem(QStringLiteral("连续"), QStringLiteral("set"), 3);
    // Fatal checks, because the row widget at 3 is dereferenced further down.
    ASSERT_EQ(list.itemCount(), 4);
    ASSERT_EQ(list.count(), 4); // rows and row widgets stay parallel

    // A lookup by text stops at the first match, row 2. Only the data can reach the second
    // duplicate, row 3.
    EXPECT_EQ(list.indexOfText(QStringLiteral("连续")), 2);
    EXPECT_EQ(list.indexOfData(3), 3);
    EXPECT_EQ(list.textAt(1), QStringLiteral("Separator"));
    // An index past the end gives a variant holding an empty string, which is not the same as an
    // invalid variant.
    EXPECT_EQ(list.dataAt(9), QVariant(QString()));

    // Both duplicates report the first one's row.
    QSignalSpy remove(&list, &ComboxListWidget::sigRemoveItem);
    // The signal is raised by hand from row 3 but carries only the text. The list has to turn that
    // text back into an index and so arrives at 2.
    emit list.rowWidget(3)->sigClickDeleteBtn(list.rowWidget(3)->text());
    ASSERT_EQ(remove.count(), 1);
    EXPECT_EQ(remove.last().at(0).toInt(), 2);

    // Only the caption on the row widget changes. The stored text stays, so code that reads
    // textAt() still sees the old one.
    list.setItemText(0, QStringLiteral("拍照"));
    EXPECT_EQ(list.textAt(0), QStringLiteral("单帧"));
    EXPECT_EQ(list.rowWidget(0)->shownText(), QStringLiteral("拍照"));

    // Choosing an ambiguous text splits the result: chosenIndex() gives the first match, 2, while
    // the last match is marked as chosen too and becomes the current row, 3.
    list.setCurrentText(QStringLiteral("连续"));
    EXPECT_EQ(list.chosenIndex(), 2);
    EXPECT_TRUE(list.rowWidget(3)->isChoose());
    EXPECT_EQ(list.currentRow(), 3);
    list.setCurrentIndex(1); // a separator is a row like any other
    EXPECT_EQ(list.chosenIndex(), 1);

    // Rows outside 0..count-1 are refused, negative ones included.
    for (int row : {-1, -5, 4, 100}) {
        // Row 4 is the first one past the end. None of the three setters may touch the list, which
        // the count of 4 and the chosen index of 1 confirm after the loop.
        list.removeItem(row);
        list.setCurrentIndex(row);
        list.setItemText(row, QStringLiteral("x"));
        EXPECT_EQ(list.textAt(row), QString()) << row;
        EXPECT_EQ(list.rowWidget(row), nullptr) << row;
    }
    EXPECT_EQ(list.itemCount(), 4);
    EXPECT_EQ(list.chosenIndex(), 1);

    // Rows behind the removed one move up, so the item with data 2 goes from row 2 to row 1. Items
    // and row widgets have to shrink together or later indexes would address the wrong widget.
    list.removeItem(1);
    EXPECT_EQ(list.itemCount(), 3);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.indexOfData(2), 1);
    list.clearItems();
    EXPECT_EQ(list.itemCount(), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST(NlComboBox, MarkFollowsTheCurrentItemAndTheGuardHolds)
{
    nl::NlComboBox box;
    box.addItemWithMark(QStringLiteral("高"), 1);
    // The leading false adds the row in a disabled state, as the flag check below shows.
    box.addItemWithMark(false, QStringLiteral("中"), 2);
    box.addItemWithMark(QStringLiteral("低"), 3);
    // Enabling works through item flags, which are reachable because QComboBox uses a
    // QStandardItemModel by default.
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    EXPECT_FALSE(model->item(1)->flags() & Qt::ItemIsEnabled);
    box.enableItem(1);
    // The comparison is exact: an enabled row carries these two flags and no others, such as
    // editable or draggable.
    EXPECT_EQ(model->item(1)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    box.disableItem(7); // no such row: nothing

    box.setCurrentIndexIfAllowed(2);
    EXPECT_EQ(box.markedIndex(), 2);
    EXPECT_FALSE(box.itemIcon(2).isNull());
    // With the flag cleared, the guarded setter leaves the current index at 2. The same call
    // succeeds once the flag is set again, so the flag alone decides.
    box.clearStateFlag();
    box.setCurrentIndexIfAllowed(0);
    EXPECT_EQ(box.currentIndex(), 2);
    box.setStateFlag();
    box.setCurrentIndexIfAllowed(0);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.itemDataAt(2).toInt(), 3);
    // A row that does not exist gives an invalid variant here, unlike ComboxListWidget, which
    // gives an empty string.
    EXPECT_FALSE(box.itemDataAt(-1).isValid());
}

TEST(QMenuWidget, ElideHoverAndCheckMark)
{
    QMenuWidget shortRow(QStringLiteral("open"), QStringLiteral("打开工程"), QStringLiteral("Ctrl+O"));
    EXPECT_EQ(shortRow.nameLabel()->toolTip(), QString());
    // Sixty characters are too long for the row, so the label shows a shortened name and the tool
    // tip carries the full one. A name that fits gets no tool tip.
    const QString longText(60, QChar(0x5B57));
    QMenuWidget longRow(QStringLiteral("long"), longText, QString());
    EXPECT_NE(longRow.nameLabel()->text(), longText);
    EXPECT_EQ(longRow.nameLabel()->toolTip(), longText);

    // A row without a check mark ignores setChecked.
    shortRow.setChecked(true);
    EXPECT_FALSE(shortRow.isChecked());
    EXPECT_EQ(shortRow.markLabel(), nullptr);

    // The bool arguments are positional: the second one adds the check mark, and in the submenu
    // row below the third one adds the arrow.
    QMenuWidget checkRow(QStringLiteral("grid"), QStringLiteral("网格"), QString(), nullptr, false, true);
    checkRow.setChecked(true);
    EXPECT_TRUE(checkRow.markLabel()->styleSheet().contains(QLatin1String("menuYes.png")));
    checkRow.enterHover();
    // Entering twice must give the same result as entering once; the second call must not undo the
    // hover picture.
    checkRow.enterHover();
    EXPECT_TRUE(checkRow.markLabel()->styleSheet().contains(QLatin1String("menuYesHover.png")));
    checkRow.setMenuEnabled(false);
    // Hover state is frozen while the row is disabled, so the flag stays true even though the
    // cursor left.
    checkRow.leaveHover(); // disabled: no change
    EXPECT_TRUE(checkRow.isHovered());

    QMenuWidget subRow(QStringLiteral("export"), QStringLiteral("导出模型"), QStringLiteral("Ctrl+E"), nullptr, false,
                       false, true);
    // A submenu row gets an arrow and no shortcut label, even though a shortcut text was passed
    // in.
    EXPECT_EQ(subRow.shortcutLabel(), nullptr);
    ASSERT_NE(subRow.arrowLabel(), nullptr);
    subRow.setMenuEnabled(false);
    EXPECT_TRUE(subRow.arrowLabel()->styleSheet().contains(QLatin1String("menuRigthDisTip.png")));

    QMenuWidget iconRow(QStringLiteral("question"), QStringLiteral("帮助"), QString(), nullptr, true, false, false,
                        false, false, true);
    // The hover picture's file name begins with the row's first argument, "question", so renaming
    // the row would change which picture is looked for.
    iconRow.enterHover();
    EXPECT_TRUE(iconRow.markLabel()->styleSheet().contains(QLatin1String("questionHoverTip.png")));
    ASSERT_NE(iconRow.tipButton(), nullptr);
    EXPECT_EQ(iconRow.tipButton()->objectName(), QStringLiteral("MenuWidgetTipBtn"));
}

TEST(MenuItems, HoverFlagsStartSetAndDisabledRowsStayGrey)
{
    EditMenuItem edit(QStringLiteral("删除"), true);
    const QString resting = edit.label()->styleSheet();
    edit.enterHover(); // starts hovered: no change
    EXPECT_EQ(edit.label()->styleSheet(), resting);
    // Leaving clears the initial hover flag. Only then does the next enter count as a change and
    // apply the highlight.
    edit.leaveHover();
    edit.enterHover();
    EXPECT_TRUE(edit.label()->styleSheet().contains(QLatin1String("#333333")));

    StartMenuItem item(QStringLiteral("隐藏"), true);
    item.hoverEnter();
    EXPECT_EQ(item.label()->styleSheet(), item.restingStyle());
    item.hoverLeave();
    item.hoverEnter();
    EXPECT_TRUE(item.label()->styleSheet().contains(QLatin1String("#FF5558")));
    // Disabling a hovered row drops the highlight at once, and a later leave and enter must not
    // bring it back.
    item.setItemEnabled(false);
    EXPECT_EQ(item.label()->styleSheet(), item.restingStyle());
    item.hoverLeave();
    item.hoverEnter();
    EXPECT_EQ(item.label()->styleSheet(), item.restingStyle());
}

TEST(NlIconMenu, HoverFollowsTheCursorAndEdgesBelongToNone)
{
    NlIconMenu menu;
    menu.addWidgetAction(new QWidgetAction(&menu)); // no widget: not added
    EXPECT_TRUE(menu.actions().isEmpty());
    QWidget* entries[2];
    for (int i = 0; i < 2; ++i) {
        auto* action = new QWidgetAction(&menu);
        entries[i] = new QPushButton(QStringLiteral("entry"));
        action->setDefaultWidget(entries[i]);
        menu.addWidgetAction(action);
    }
    // popup() returns at once, unlike exec(). The wait that follows lets the menu lay out its
    // entries, whose positions are read next.
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QWidget* second = entries[1];
    // The move goes to the menu itself, not to an entry, so the menu has to find the entry from
    // the y position. Two pixels below the top lies inside the second entry.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, second->y() + 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&menu, &move);
    EXPECT_FALSE(entries[0]->property("isHover").toBool());
    EXPECT_TRUE(entries[1]->property("isHover").toBool());
    // The arguments are y, top and height, and both ends are excluded: for a top of 40 and a
    // height of 30, only 41 to 69 count. Where entries meet at 70, neither claims the cursor.
    EXPECT_FALSE(NlIconMenu::coversY(40, 40, 30));
    EXPECT_FALSE(NlIconMenu::coversY(70, 40, 30));
    EXPECT_TRUE(NlIconMenu::coversY(41, 40, 30));
    menu.close();
}

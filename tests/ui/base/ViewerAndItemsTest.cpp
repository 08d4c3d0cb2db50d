// Picture viewer geometry, function items, section titles, alignment rows,
// the operation tips overlay, the progress panel's helpers and the
// confirmation dialog's result codes.
#include "AlignProjectItemWidget.h"
#include "ButtonHoverWatcher.h"
#include "ClickLabel.h"
#include "CloseClickLabel.h"
#include "CommonDialog.h"
#include "FirstTitleWidget.h"
#include "NlFuncArrowLabel.h"
#include "NlFunctionItem.h"
#include "NlFunctionMenuItem.h"
#include "OperationTips.h"
#include "OperationTipsWidget.h"
#include "PictureViewerWidget.h"
#include "SecondTitleWidget.h"
#include "SmoothPenSizeWidget.h"
#include "SwitchButton.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(PictureViewer, FitZoomLimitsAndGapFreeDrag)
{
    // The limiting side decides the scale: 800/4000 is 0.2 and 500/3000 is 0.1667, so the height
    // wins and 4000 * 0.1667 rounds to 667.
    EXPECT_EQ(PictureViewerWidget::fitSize({4000, 3000}, {800, 500}), QSize(667, 500));
    // A picture smaller than the viewer keeps its own size, since fitting only shrinks.
    EXPECT_EQ(PictureViewerWidget::fitSize({300, 200}, {800, 500}), QSize(300, 200));

    PictureViewerWidget viewer;
    viewer.resize(800, 500);
    QPixmap picture(4000, 3000);
    picture.fill(Qt::darkCyan);
    viewer.setPixmap(picture);
    // 800 - 667 leaves 133 spare pixels, and halving as integers puts 66 on the left and 67 on the
    // right.
    EXPECT_EQ(viewer.drawRect(), QRect(66, 0, 667, 500)); // equal gaps left and right

    // More steps than the limit needs, so the size checked below is the cap and not the result of
    // one particular zoom step.
    for (int i = 0; i < 60; ++i) {
        viewer.zoomIn();
    }
    EXPECT_EQ(viewer.drawRect().size(), QSize(667 * 4, 500 * 4));
    // Dragging never opens a gap at either edge.
    viewer.placePicture(QPoint(300, 200));
    // At 2668 by 2000 the picture covers the viewer, so a top left corner to the right of or below
    // the origin is pulled back to 0,0.
    EXPECT_EQ(viewer.drawRect().topLeft(), QPoint(0, 0));
    viewer.placePicture(QPoint(-5000, -5000));
    // QRect's bottom right is inclusive. The left edge stops at 800 - 2668 = -1868, which puts the
    // last column at -1868 + 2668 - 1 = 799.
    EXPECT_EQ(viewer.drawRect().bottomRight(), QPoint(799, 499));
    for (int i = 0; i < 100; ++i) {
        viewer.zoomOut();
    }
    // The lower limit is half the fitted size, not half the picture. QSize rounds the product, so
    // 667 * 0.5 becomes 334, the width used in the centring sum below.
    EXPECT_EQ(viewer.drawRect().size(), viewer.fittedSize() * 0.5);
    viewer.placePicture(QPoint(-100, 700)); // smaller than the viewer: centred
    EXPECT_EQ(viewer.drawRect().topLeft(), QPoint((800 - 334) / 2, 125));
    viewer.resetZoom();
    EXPECT_EQ(viewer.drawRect(), QRect(66, 0, 667, 500));

    // One axis at a time: an extent smaller than the widget is centred whatever p is, (800 - 600)
    // / 2 = 100. A larger one is clamped between widget - extent and 0, so with 1000 in 800 the
    // value 10 becomes 0, -300 becomes -200, and -100 is already in range.
    const struct {
        int widget;
        int extent;
        int p;
        int placed;
    } axes[] = {{800, 600, -50, 100}, {800, 1000, 10, 0}, {800, 1000, -300, -200}, {800, 1000, -100, -100}};
    for (const auto& a : axes) {
        EXPECT_EQ(PictureViewerWidget::placeAxis(a.widget, a.extent, a.p), a.placed) << a.p;
    }
}

TEST(PictureViewer, PressOnTheButtonStripDoesNotDrag)
{
    PictureViewerWidget viewer;
    viewer.resize(400, 300);
    QPixmap picture(1600, 1200);
    picture.fill(Qt::darkCyan);
    viewer.setPixmap(picture);
    viewer.show();
    // At the fitted size this picture fills the viewer exactly and could not move anyway. Only a
    // zoomed picture has room to drag, so without these steps the test would pass even if the
    // press did start a drag.
    for (int i = 0; i < 20; ++i) {
        viewer.zoomIn();
    }
    const QRect before = viewer.drawRect();
    // The press goes to the child strip and the move to the viewer itself, so a drag started
    // through the strip would show up as a changed drawRect.
    QTest::mousePress(viewer.buttonHolder(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(&viewer, QPoint(10, 10));
    EXPECT_EQ(viewer.drawRect(), before);
}

TEST(NlFunctionItem, ToggleAndPushModes)
{
    NlFunctionItem item(QStringLiteral("meshConstructBtn"), QStringLiteral("构网"), QStringLiteral("构网"),
                        QStringLiteral("将点云模型数据转换为三角形网格模型的过程"));
    item.resize(64, 64);
    item.show();
    QSignalSpy clicked(&item, &NlFunctionItem::clicked);
    // Press and release are sent separately to follow the default toggle mode: one full click
    // inside emits clicked once and leaves the item checked.
    QTest::mousePress(&item, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&item, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(item.isChecked());
    EXPECT_FALSE(item.icon()->choose()); // the press leaves the icon to the owner
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1); // a checked item does nothing more
    // In toggle mode a second click does not uncheck the item, so the owner has to do it through
    // setChecked.
    item.setChecked(false);
    EXPECT_FALSE(item.isChecked());

    // In push mode the checked state lasts only while the button is held, so setChecked must not
    // be able to latch it.
    item.setPushMode(true);
    item.setChecked(true); // ignored in push mode
    EXPECT_FALSE(item.isChecked());
    EXPECT_FALSE(item.icon()->choose());
    QTest::mousePress(&item, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(item.isChecked());
    // The item is 64 wide, so x = 200 lies outside. Such a release ends the pressed state without
    // emitting clicked, and the count stays at 1 until the full click below.
    QTest::mouseRelease(&item, Qt::LeftButton, {}, QPoint(200, 10)); // outside
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(item.isChecked());
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 2);

    // The first two calls differ in the first argument alone and must give different colours, so
    // that flag has to count even while the other two are set.
    EXPECT_EQ(NlFunctionItem::fillColour(true, true, true), QColor(0x44, 0x34, 0x34));
    EXPECT_EQ(NlFunctionItem::fillColour(false, true, true), QColor(29, 29, 29));
    EXPECT_EQ(NlFunctionItem::fillColour(true, false, false), QColor(0x3D, 0x3D, 0x3D));

    item.setItemWidth(40);
    item.setTextWithTip(QStringLiteral("将点云模型转换为网格"), QStringLiteral("构网"), QString());
    // Ten characters do not fit an item 40 pixels wide, so the caption is cut and ends in the
    // ellipsis character U+2026.
    EXPECT_TRUE(item.caption()->text().endsWith(QChar(0x2026)));
    // The tool tip is built from the second and third texts, not from the caption, so cutting the
    // caption loses nothing there.
    EXPECT_EQ(item.toolTip(), NlFunctionItem::toolTipText(QStringLiteral("构网"), QString()));
}

TEST(NlFunctionItem, WrapTextByWidth)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    EXPECT_EQ(wrapTextByWidth(QStringLiteral("abc"), font, 1000), QStringLiteral("abc"));
    const QString text = QStringLiteral("mmmmmmmmmmmmmmmmmmmm");
    // The limit is measured with the same font instead of being a fixed pixel count, so the
    // expected breaks hold for whatever font the machine supplies. A line exactly as wide as the
    // limit still fits: 20 letters split into 6, 6, 6 and 2.
    const int line = metrics.horizontalAdvance(QStringLiteral("mmmmmm"));
    const QString wrapped = wrapTextByWidth(text, font, line);
    EXPECT_EQ(wrapped, QStringLiteral("mmmmmm\nmmmmmm\nmmmmmm\nmm"));
    EXPECT_EQ(wrapTextByWidth(QString(), font, 10), QString());
}

TEST(NlFunctionMenuItem, TooFewTextsChangeOnlyTheToolTip)
{
    NlFunctionMenuItem item(QStringLiteral("languageBtn"), QStringLiteral("语言"));
    item.addActions({QStringLiteral("简体中文"), QStringLiteral("English")});
    // One text for two actions: the tool tip takes the new title, but neither action is renamed,
    // so the menu never ends up half translated.
    item.setTexts(QStringLiteral("Language"), {QStringLiteral("Chinese")});
    EXPECT_EQ(item.icon()->toolTip(), QStringLiteral("Language"));
    EXPECT_EQ(item.menuActions().at(0)->text(), QStringLiteral("简体中文"));
    QSignalSpy chosen(&item, &NlFunctionMenuItem::sigActionTrigged);
    // Triggering the action directly stands in for a choice in the menu. The item must both
    // remember it as lastAction and emit its signal once.
    item.menuActions().at(1)->trigger();
    EXPECT_EQ(item.lastAction(), item.menuActions().at(1));
    EXPECT_EQ(chosen.count(), 1);

    QWidget holder;
    // With false as the second argument no arrow is created, so arrow() returns null and callers
    // must check it. The holder owns the label and deletes it.
    auto* separator = new NlFuncArrowLabel(&holder, false);
    holder.resize(100, 40);
    holder.show();
    EXPECT_EQ(separator->arrow(), nullptr);
}

TEST(SectionTitle, PressTriggersAndArrowFollowsChoose)
{
    FirstTitleWidget first(nullptr, false);
    QSignalSpy triggered(&first, &FirstTitleWidget::widgetTriggered);
    QSignalSpy chooseChanged(&first, &FirstTitleWidget::chooseChanged);
    // A press only reports itself through widgetTriggered. The title does not flip its own choose
    // state, which is left to whoever handles the signal.
    QTest::mousePress(&first, Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(first.choose());
    // Setting the value it already has emits nothing, so a handler that writes the state back
    // cannot start a loop.
    first.setChoose(false);
    EXPECT_EQ(chooseChanged.count(), 0);
    first.setChoose(true);
    EXPECT_EQ(chooseChanged.count(), 1);
    EXPECT_TRUE(first.parts().arrow->styleSheet().contains(QLatin1String("defaultClose.png")));
    // This title was built without a help label, so the call must neither create one nor fail on
    // the null pointer.
    first.setHelpTip(QStringLiteral("t"), QStringLiteral("x"), QString(), 350); // no help: nothing
    EXPECT_EQ(first.parts().help, nullptr);

    SecondTitleWidget second(nullptr, true);
    const QString gridStyle = second.parts().grid->styleSheet();
    const QString arrowStyle = second.parts().arrow->styleSheet();
    // Disabling swaps the grid picture and enabling puts the normal one back. The slash in
    // "/grid.png" pins the start of the file name, so another name that merely ends the same way
    // does not match.
    second.setArrowDisabled(true);
    EXPECT_TRUE(second.parts().grid->styleSheet().contains(QLatin1String("disGrid.png")));
    second.setArrowDisabled(false);
    EXPECT_TRUE(second.parts().grid->styleSheet().contains(QLatin1String("/grid.png")));
    EXPECT_NE(second.parts().help, nullptr);
    EXPECT_FALSE(arrowStyle.isEmpty());
    EXPECT_FALSE(gridStyle.isEmpty());
}

TEST(AlignProjectItemWidget, PickFlowAndStates)
{
    AlignProjectItemWidget row(2, QStringLiteral("扫描1"), nullptr);
    QSignalSpy choose(&row, &AlignProjectItemWidget::sigChooseChange);
    // The third signal argument is the wanted state: true asks for a pick, false asks to drop it.
    // The row's look changes only when the owner answers with setPickNumber or clearPick.
    row.switchButton()->click();
    ASSERT_EQ(choose.count(), 1);
    EXPECT_TRUE(choose.last().at(2).toBool());
    EXPECT_FALSE(row.switchButton()->choose()); // the owner decides the number
    row.setPickNumber(3);
    EXPECT_TRUE(row.switchButton()->styleSheet().contains(QLatin1String("align3.png")));
    row.setColor(QStringLiteral("#FF0000"));
    // With number 3 set, the same button now asks to drop the pick. The coloured mark stays until
    // clearPick confirms it.
    row.switchButton()->click();
    EXPECT_FALSE(choose.last().at(2).toBool());
    EXPECT_FALSE(row.switchButton()->choose());
    // The row is never shown, so isVisible would be false in any case. isHidden reads the widget's
    // own flag and works without a window.
    EXPECT_FALSE(row.colourMark()->isHidden()); // until the owner clears the pick
    row.clearPick();
    EXPECT_TRUE(row.colourMark()->isHidden());

    const QString pot = row.stateLabel()->styleSheet();
    // State 5 leaves the previous style untouched, while state 3 below selects its own picture.
    row.setState(5);
    EXPECT_EQ(row.stateLabel()->styleSheet(), pot);
    row.setState(3);
    EXPECT_TRUE(row.stateLabel()->styleSheet().contains(QLatin1String("projectOver.png")));
}

TEST(OperationTips, SetsAndTheTwoToolExceptions)
{
    // Rows per type and tool state. For type 2 smoothing cuts four rows to one and wins over
    // region, which alone gives three. Region also takes type 9 from three rows to two. Types 0,
    // 11 and -1 give no rows.
    const struct {
        int type;
        bool smoothing;
        bool region;
        int rows;
    } cases[] = {{0, false, false, 0}, {1, false, false, 3}, {2, false, false, 4}, {2, true, false, 1},
                 {2, false, true, 3},  {2, true, true, 1},   {3, false, false, 3}, {4, false, false, 3},
                 {8, false, false, 3}, {9, false, true, 2},  {9, false, false, 3}, {10, false, false, 2},
                 {11, false, false, 0}, {-1, false, false, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(operationTipRows(c.type, c.smoothing, c.region).size(), c.rows) << c.type;
    }
    EXPECT_TRUE(operationTipRows(4, false, false).at(2).picture);

    QAction smoothing;
    smoothing.setCheckable(true);
    OperationTipsWidget tips;
    // The widget finds the smoothing action by its id through this callback, and null is a valid
    // answer for other ids.
    tips.setActionLookup([&](int id) { return id == kLocalSmoothingActionId ? &smoothing : nullptr; });
    tips.setTipsType(2);
    EXPECT_EQ(tips.label(0, 0)->text(), QStringLiteral("旋转:"));
    EXPECT_EQ(tips.label(0, 1)->text(), QStringLiteral("Ctrl +"));
    EXPECT_EQ(tips.label(3, 1)->text(), QStringLiteral("Ctrl+shift"));
    smoothing.setChecked(true);
    // Setting the same type again must read the action afresh. If an unchanged type returned
    // early, the four rows would stay although smoothing is now on.
    tips.setTipsType(2);
    EXPECT_TRUE(tips.label(1, 0)->text().isEmpty());
    // Types 11 and 0 both have no rows but behave differently: 11 keeps the current type and its
    // labels, while 0 clears the overlay, as the loop at the end checks.
    tips.setTipsType(11); // ignored
    EXPECT_EQ(tips.tipsType(), 2);
    EXPECT_EQ(tips.label(0, 0)->text(), QStringLiteral("旋转:"));
    tips.setTipsType(4);
    EXPECT_FALSE(tips.label(2, 0)->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(tips.label(1, 2)->text().isEmpty());
    tips.setTipsType(0);
    // The labels form a fixed grid of four rows by three columns that is reused for every type, so
    // texts of the previous type must be blanked and not just left behind.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(tips.label(r, c)->text().isEmpty());
        }
    }
}

TEST(SmoothPenSizeWidget, EndsDoNothingAndShowReportsTheValue)
{
    SmoothPenSizeWidget pen;
    QSignalSpy changed(&pen, &SmoothPenSizeWidget::sigValueChanged);
    pen.show();
    // Showing the widget emits its current value, so a listener connected beforehand learns the
    // starting size of 40 without asking.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toInt(), 40);
    EXPECT_EQ(pen.valueLabel()->text(), QStringLiteral("40px"));
    pen.slider()->setValue(60);
    // Moving the slider to 60 may itself emit, so the count is taken after it and the comparison
    // covers the button alone.
    const int before = changed.count();
    pen.addButton()->click();
    EXPECT_EQ(changed.count(), before);
    pen.slider()->setValue(20);
    pen.subtractButton()->click();
    EXPECT_EQ(pen.slider()->value(), 20);
}

TEST(CommonDialog, ButtonsAndWidthRule)
{
    // 260 is the last text width that gives 0. One pixel more gives a fixed width, and the flag
    // chooses between 250 and 305.
    EXPECT_EQ(CommonDialog::wrappedMessageWidth(260, true), 0);
    EXPECT_EQ(CommonDialog::wrappedMessageWidth(261, true), 250);
    EXPECT_EQ(CommonDialog::wrappedMessageWidth(261, false), 305);

    CommonDialog two(1, 1, QStringLiteral("提示"), QStringLiteral("确定删除模型?"), QString(), QStringLiteral("确定"),
                     QStringLiteral("取消"));
    QList<QPushButton*> buttons;
    for (QPushButton* b : two.findChildren<QPushButton*>()) {
        // isVisibleTo asks whether the button would show once the dialog does, so it works before
        // show(). Buttons without text are left out of the count.
        if (b->isVisibleTo(&two) && !b->text().isEmpty()) {
            buttons << b;
        }
    }
    ASSERT_EQ(buttons.size(), 2);
    two.show();
    // findChildren returns buttons in object tree order, which says nothing about the layout, so
    // they are sorted by x. The dialog is shown first because the layout sets those positions.
    const QPushButton* left = buttons[0]->x() < buttons[1]->x() ? buttons[0] : buttons[1];
    const QPushButton* right = left == buttons[0] ? buttons[1] : buttons[0];
    EXPECT_EQ(left->text(), QStringLiteral("取消"));
    EXPECT_EQ(right->text(), QStringLiteral("确定"));

    // Empty button texts give a dialog without either button, unlike the two-button case above.
    CommonDialog none(2, 3, QStringLiteral("提示"), QStringLiteral("正在处理"), QString(), QString(), QString());
    int visibleButtons = 0;
    for (QPushButton* b : none.findChildren<QPushButton*>()) {
        visibleButtons += b->isVisibleTo(&none) && !b->text().isEmpty();
    }
    EXPECT_EQ(visibleButtons, 0);
}

TEST(SmallHelpers, HoverWatcherClickLabelAndCloseLabel)
{
    QPushButton button;
    auto* watcher = new ButtonHoverWatcher(QStringLiteral(":/res/svg/icon_start_language_normal.svg"),
                                           QStringLiteral(":/res/svg/icon_start_language_hover.svg"), &button);
    // Being the button's child only settles who deletes the watcher. It sees no events until it is
    // installed as a filter.
    button.installEventFilter(watcher);
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // The events are sent directly and handled before the call returns, so the test does not
    // depend on where the real cursor is.
    QApplication::sendEvent(&button, &enter);
    // QIcon has no equality operator, so the cache key serves to tell the hover icon from the
    // normal one.
    const qint64 hover = button.icon().cacheKey();
    EXPECT_FALSE(button.icon().isNull());
    QApplication::sendEvent(&button, &leave);
    EXPECT_NE(button.icon().cacheKey(), hover);

    ClickLabel click;
    click.resize(40, 20);
    QSignalSpy clicked(&click, &ClickLabel::sigClicked);
    QTest::mouseRelease(&click, Qt::RightButton, {}, QPoint(200, 200)); // any button, anywhere
    EXPECT_EQ(clicked.count(), 1);

    CloseClickLabel tall;
    tall.resize(300, 600);
    tall.show();
    auto* close = tall.findChild<QPushButton*>(QStringLiteral("feedbackCloseBtn"));
    ASSERT_NE(close, nullptr);
    // The close button sits flush in the top right corner. QRect's right edge is inclusive, so for
    // a width of 300 that is column 299.
    EXPECT_EQ(close->geometry().topRight(), QPoint(299, 0));
    QSignalSpy closed(&tall, &CloseClickLabel::sigCloseClicked);
    close->click();
    EXPECT_EQ(closed.count(), 1);
}

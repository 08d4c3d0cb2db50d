#include "ScrollAreaAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// A scroll area whose content is taller than it: the vertical scroll bar
// shows.
struct TallArea
{
    QScrollArea area;
    TallArea()
    {
        auto* content = new QLabel(QStringLiteral("content"));
        content->setFixedSize(100, 1000);
        area.setWidget(content);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(200, 200);
        area.show();
        QApplication::processEvents();
    }
};

} // namespace

// The children are the viewport and the visible scroll bars' containers; an
// index counted before a scroll bar went away gives none instead of reading
// past the list (which crashed the program under an assistive client), and a
// point is found in the child that covers it now.
TEST(ScrollAreaAccessible, ChildrenFollowTheScrollBarsAndAStaleIndexGivesNone)
{
    nlbase::installScrollAreaAccessibility();
    TallArea tall;
    ASSERT_TRUE(tall.area.verticalScrollBar()->isVisible());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&tall.area);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Client);
    ASSERT_EQ(iface->childCount(), 2);
    QAccessibleInterface* viewport = iface->child(0);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->object(), tall.area.viewport());
    QAccessibleInterface* bars = iface->child(1);
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->object(), tall.area.verticalScrollBar()->parentWidget());
    EXPECT_EQ(iface->indexOfChild(bars), 1);
    EXPECT_EQ(bars->parent(), iface);
    const QWidget* barBox = tall.area.verticalScrollBar()->parentWidget();
    const QPoint onBar = barBox->mapToGlobal(barBox->rect().center());
    EXPECT_EQ(iface->childAt(onBar.x(), onBar.y()), bars);

    tall.area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QApplication::processEvents();
    EXPECT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(1), nullptr);
    EXPECT_EQ(iface->child(-1), nullptr);
    EXPECT_EQ(iface->indexOfChild(bars), -1);
    EXPECT_EQ(iface->child(0), viewport);
    // Where the scroll bar was, the widened viewport is found.
    EXPECT_EQ(iface->childAt(onBar.x(), onBar.y()), viewport);
}

// A view with an interface of its own keeps Qt's.
TEST(ScrollAreaAccessible, ItemViewsKeepTheirOwnInterface)
{
    nlbase::installScrollAreaAccessibility();
    QListWidget list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    list.show();
    QApplication::processEvents();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
}

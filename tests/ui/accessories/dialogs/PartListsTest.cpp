// The two accessory lists and their rows, without the accessory manager:
// order, separators, the type filter, waiting rows, and the information
// window a known row opens.
#include "AccessoriesInfoDialog.h"
#include "PartAbleItem.h"
#include "PartAbleListWidget.h"
#include "PartFindItem.h"
#include "PartFindListWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

using Type = PartManagement::AccessoriesType;

// Row identifiers in the order items() returns them, which lets one comparison check both content
// and order.
template <typename List>
QStringList uids(const List& list)
{
    QStringList out;
    for (const auto* row : list.items()) {
        out << row->uid();
    }
    return out;
}

// Separator shown per row, top to bottom.
template <typename List>
QList<bool> lines(const List& list)
{
    QList<bool> out;
    for (const auto* row : list.items()) {
        // isHidden() reads the label's own flag, so it works although the list is never shown;
        // isVisible() would be false for every row. The template keyword is needed because the
        // row's type depends on List.
        out << !row->template findChild<QLabel*>("partItemLine")->isHidden();
    }
    return out;
}

// The filter's effect is read from the list's item at each position, not from the row widget.
template <typename List>
QList<bool> hidden(const List& list)
{
    QList<bool> out;
    for (int i = 0; i < list.count(); ++i) {
        out << list.item(i)->isHidden();
    }
    return out;
}

// Looks the button up by object name, so renaming one in a widget breaks these tests. The result
// is null when no child matches.
QPushButton* button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(name);
}

void hover(QWidget* w)
{
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and callers can check the row as soon as hover() returns.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w, &enter);
}

// Presses a button of the next information window that opens and records
// its label texts and left button's text.
struct InfoAnswer
{
    QStringList texts;
    QString leftText;
    // Call this before the click that opens the window: that click returns only once the window
    // has closed, and the zero timer fires inside the window's own event loop. The lambda keeps
    // this and the name pointer, so both must live until then.
    void press(const char* buttonName)
    {
        QTimer::singleShot(0, [this, buttonName] {
            auto* info = qobject_cast<AccessoriesInfoDialog*>(QApplication::activeModalWidget());
            // A failed assertion leaves only the lambda; the test that called press() carries on.
            ASSERT_NE(info, nullptr);
            for (QLabel* l : info->findChildren<QLabel*>()) {
                texts << l->text();
            }
            // Read before the click below, which closes the window.
            leftText = button(info, "AccessoriesInfoLeftBtn")->text();
            button(info, buttonName)->click();
        });
    }
};

} // namespace

TEST(PartListsTest, OrderSeparatorsAndDuplicates)
{
    PartAbleListWidget known;
    PartFindListWidget found;
    // The repeated A sets the two lists apart. The known list ignores it without moving the row,
    // since a move to the top would give C, A, B; the found list appends it as a row of its own.
    for (const char* uid : {"A", "B", "A", "C"}) {
        known.addPartItem(QString("n") + uid, uid, PartManagement::kStabiliser);
        found.addPartItem(QString("n") + uid, uid, PartManagement::kStabiliser);
    }
    EXPECT_EQ(uids(known), (QStringList{"C", "B", "A"})); // newest first, one row per identifier
    EXPECT_EQ(uids(found), (QStringList{"A", "B", "A", "C"})); // newest last, every report
    EXPECT_EQ(known.count(), 3);
    EXPECT_EQ(found.count(), 4);
    // The identifier alone decides the match, whatever name is given.
    EXPECT_TRUE(known.containsPart("other name", "B"));
    EXPECT_EQ(lines(known), (QList<bool>{false, true, true}));
    EXPECT_EQ(lines(found), (QList<bool>{false, true, true, true}));

    // Removing the top row makes B the first one, so B must lose the separator it had until now.
    known.removePartItem("", "C");
    found.removePartItem("", "A"); // the first of the two
    EXPECT_EQ(uids(known), (QStringList{"B", "A"}));
    EXPECT_EQ(uids(found), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(lines(known), (QList<bool>{false, true}));
    EXPECT_EQ(lines(found), (QList<bool>{false, true, true}));
    // An unknown identifier leaves the list as it was.
    known.removePartItem("", "none");
    EXPECT_EQ(known.count(), 2);

    found.clearItems();
    EXPECT_EQ(found.count(), 0);
    EXPECT_TRUE(found.items().isEmpty());
    // A found row shows its identifier in a disabled label.
    found.addPartItem("n", "C0:4E", PartManagement::kStabiliser);
    auto* serial = found.items().first()->findChild<QLabel*>("scanTextureLabel");
    EXPECT_EQ(serial->text(), "SN : C0:4E");
    EXPECT_FALSE(serial->isEnabled());
}

TEST(PartListsTest, TypeFilterKeepsPositions)
{
    PartAbleListWidget known;
    PartFindListWidget found;
    const Type types[] = {PartManagement::kDualAxisTurntable, PartManagement::kStabiliser,
                          PartManagement::kPeopleTurntable, PartManagement::kStabiliser};
    for (int i = 0; i < 4; ++i) {
        // The identifier is the insertion index, so an expected order can be read straight back to
        // the types above.
        known.addPartItem("n", QString::number(i), types[i]);
        found.addPartItem("n", QString::number(i), types[i]);
    }
    found.showItemsOfType(PartManagement::kStabiliser);
    known.showItemsOfType(PartManagement::kStabiliser);
    EXPECT_EQ(hidden(found), (QList<bool>{true, false, true, false}));
    // Indexes 3 and 1 are the stabilisers, so in newest-first order the rows at positions 0 and 2
    // stay visible.
    EXPECT_EQ(hidden(known), (QList<bool>{false, true, false, true})); // rows 3, 2, 1, 0
    EXPECT_EQ(uids(found), (QStringList{"0", "1", "2", "3"}));
    // The separator stays with the first row, visible or not.
    EXPECT_EQ(lines(found), (QList<bool>{false, true, true, true}));
    found.showAllItems();
    known.showAllItems();
    EXPECT_EQ(hidden(found), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(hidden(known), (QList<bool>{false, false, false, false}));
}

TEST(PartListsTest, ARowWaitsForItsOutcome)
{
    PartAbleListWidget known;
    known.addPartItem("stab", "S1", PartManagement::kStabiliser);
    known.addPartItem("table", "T1", PartManagement::kDualAxisTurntable);
    QSignalSpy connects(&known, &PartAbleListWidget::sigConnect);
    QSignalSpy disconnects(&known, &PartAbleListWidget::sigDisConnect);
    // S1 was added first, and newest-first order puts it last.
    PartAbleItem* row = known.items().last(); // S1
    QPushButton* connect = button(row, "PartAbleConnectBtn");
    EXPECT_EQ(connect->text(), "连接");
    hover(row);
    EXPECT_FALSE(connect->isHidden());

    connect->click();
    // Must stop the test on failure, because the next lines read the first recorded emission.
    ASSERT_EQ(connects.count(), 1);
    EXPECT_EQ(connects.at(0).at(1).toString(), "S1");
    EXPECT_EQ(connects.at(0).at(2).value<Type>(), PartManagement::kStabiliser);
    // The wait begins with the click itself. No manager answers here, so it lasts until
    // setConnectStatus() is called below.
    EXPECT_TRUE(row->isWaiting());
    EXPECT_TRUE(connect->isHidden());
    hover(row);
    EXPECT_TRUE(connect->isHidden()); // no second request while waiting

    // The dialog disables and enables the list: the waiting row stays waiting.
    known.setItemsEnabled(false);
    for (PartAbleItem* r : known.items()) {
        EXPECT_FALSE(button(r, "PartAbleMoreBtn")->isEnabled());
        EXPECT_FALSE(r->isHoverEnabled());
    }
    known.setItemsEnabled(true);
    EXPECT_TRUE(button(known.items().first(), "PartAbleMoreBtn")->isEnabled());
    EXPECT_TRUE(known.items().first()->isHoverEnabled());
    // Enabling the list gives hovering back to T1 but not to S1, whose request is still open.
    EXPECT_FALSE(row->isHoverEnabled());

    known.setConnectStatus("", "S1", true);
    EXPECT_FALSE(row->isWaiting());
    EXPECT_TRUE(row->isHoverEnabled());
    EXPECT_EQ(row->findChild<QLabel*>("PartAbleItemConnectTip")->text(), "已连接");
    EXPECT_EQ(connect->text(), "断开连接");
    // The same button now asks for the opposite: on a connected row the click goes out as
    // sigDisConnect.
    connect->click();
    EXPECT_EQ(disconnects.count(), 1);
    known.setConnectStatus("", "S1", false);
    EXPECT_EQ(row->findChild<QLabel*>("PartAbleItemConnectTip")->text(), "未连接");
    // Still the one request from the first click, so neither the disconnect click nor the reported
    // outcomes sent another.
    EXPECT_EQ(connects.count(), 1);

    // A found row: rows added while one waits start without their button.
    PartFindListWidget found;
    QSignalSpy asks(&found, &PartFindListWidget::sigConnectItem);
    found.addPartItem("a", "A", PartManagement::kStabiliser);
    PartFindItem* first = found.items().first();
    button(first, "PartFindConnectBtn")->click();
    EXPECT_EQ(asks.count(), 1);
    // In the found list the wait is also known to the list as a whole, which is how row B, added
    // later, starts with hovering off.
    EXPECT_TRUE(found.isConnecting());
    EXPECT_TRUE(first->isWaiting());
    hover(first);
    EXPECT_TRUE(button(first, "PartFindConnectBtn")->isHidden());
    found.addPartItem("b", "B", PartManagement::kStabiliser);
    EXPECT_FALSE(found.items().last()->isHoverEnabled());
    // A failed attempt ends the wait as well, so the row can be tried again.
    found.setConnectStatus("", "A", false);
    EXPECT_FALSE(found.isConnecting());
    EXPECT_FALSE(first->isWaiting());
    EXPECT_TRUE(first->isHoverEnabled());
}

TEST(PartListsTest, InformationWindowConnectsAndForgets)
{
    PartAbleListWidget known;
    known.addPartItem("NALO_DUAL_AXIS_TABLE", "C0:4E:30:00:00:01", PartManagement::kDualAxisTurntable);
    PartAbleItem* row = known.items().first();
    QStringList log;
    // All three signals write to one log, which shows their order across signals; separate spies
    // would only count them.
    QObject::connect(&known, &PartAbleListWidget::sigConnect, [&log](QString, QString uid, Type) { log << "connect " + uid; });
    QObject::connect(&known, &PartAbleListWidget::sigDisConnect,
                     [&log](QString, QString uid, Type) { log << "disconnect " + uid; });
    QObject::connect(&known, &PartAbleListWidget::sigDisPart, [&log](QString, QString uid) { log << "forget " + uid; });
    QPushButton* more = button(row, "PartAbleMoreBtn");

    InfoAnswer left;
    left.press("AccessoriesInfoLeftBtn");
    more->click();
    EXPECT_EQ(left.leftText, "连接");
    EXPECT_TRUE(left.texts.contains("双轴转台"));
    EXPECT_TRUE(left.texts.contains("C0:4E:30:00:00:01"));
    EXPECT_EQ(log, QStringList{"connect C0:4E:30:00:00:01"});
    EXPECT_TRUE(row->isWaiting());

    // Reports the outcome of the request above, so the next window opens on a connected row that
    // no longer waits.
    known.setConnectStatus("", "C0:4E:30:00:00:01", true);
    log.clear();
    InfoAnswer forgetConnected;
    forgetConnected.press("AccessoriesInfoRightBtn");
    more->click();
    EXPECT_EQ(forgetConnected.leftText, "断开连接");
    // Forgetting a connected accessory asks for the disconnect first, then for the removal; the
    // unconnected case below sends the removal alone.
    EXPECT_EQ(log, (QStringList{"disconnect C0:4E:30:00:00:01", "forget C0:4E:30:00:00:01"}));

    // The same row and button are used again after the forget request, so the list only reports it
    // and leaves the row in place.
    known.setConnectStatus("", "C0:4E:30:00:00:01", false);
    log.clear();
    InfoAnswer forget;
    forget.press("AccessoriesInfoRightBtn");
    more->click();
    EXPECT_EQ(log, QStringList{"forget C0:4E:30:00:00:01"});

    // The close button reports nothing.
    log.clear();
    InfoAnswer closed;
    closed.press("titleCloseBtn");
    more->click();
    EXPECT_TRUE(log.isEmpty());
}

TEST(PartListsTest, InformationWindowButtons)
{
    for (const char* name : {"AccessoriesInfoLeftBtn", "AccessoriesInfoRightBtn"}) {
        AccessoriesInfoDialog info("name", "type", QString(45, 'x'));
        QSignalSpy left(&info, &AccessoriesInfoDialog::sigLeftBtnClick);
        QSignalSpy right(&info, &AccessoriesInfoDialog::sigRightBtnClick);
        // Queued before exec(), which blocks until the window closes.
        QTimer::singleShot(0, [&info, name] { button(&info, name)->click(); });
        info.exec(); // returns: the button closed the window
        // The sum shows that exactly one signal was sent, and the next check shows which: for the
        // right button left is 0, so right must be 1.
        EXPECT_EQ(left.count() + right.count(), 1) << name;
        EXPECT_EQ(left.count(), QString(name).contains("Left") ? 1 : 0);
        bool wrapped = false;
        for (QLabel* l : info.findChildren<QLabel*>()) {
            // Searches all labels for the 45 characters broken into 20, 20 and 5; one match is
            // enough.
            wrapped |= l->text() == QString(20, 'x') + "\n" + QString(20, 'x') + "\n" + QString(5, 'x');
        }
        EXPECT_TRUE(wrapped);
    }
}

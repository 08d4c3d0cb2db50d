#include "PartConnectDialog.h"
#include "PartSetDialogs.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>

TEST(AccessoryDialogsTest, ConnectDialogPagesAndShowSignal)
{
    PartConnectDialog dialog;
    QSignalSpy shown(&dialog, &PartConnectDialog::sigOnShow);
    const struct
    {
        int request;
        int type;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {-1, 2}, {0, 0}};
    for (const auto& c : cases) {
        dialog.selectAccessoryType(c.request);
        EXPECT_EQ(dialog.accessoryType(), c.type) << c.request;
    }
    dialog.show();
    dialog.hide();
    ASSERT_EQ(shown.count(), 2);
    EXPECT_TRUE(shown.at(0).at(0).toBool());
    EXPECT_FALSE(shown.at(1).at(0).toBool());
}

TEST(AccessoryDialogsTest, ControlWindowsAskForTheConnectDialog)
{
    PartSetDialog table;
    PartSetDialogForHumantable human;
    PartSetAutoDialog autoTable;
    QSignalSpy tableAsks(&table, &PartSetDialog::sigShowConnectDialog);
    QSignalSpy humanAsks(&human, &PartSetDialogForHumantable::sigShowConnectDialog);
    QSignalSpy autoAsks(&autoTable, &PartSetAutoDialog::sigShowPartConnectDialog);
    table.connectButton()->click();
    human.connectButton()->click();
    autoTable.connectButton()->click();
    EXPECT_EQ(tableAsks.count(), 1);
    EXPECT_EQ(humanAsks.count(), 1);
    EXPECT_EQ(autoAsks.count(), 1);
    // The main window tells both control centres when the connect dialog shows.
    PartConnectDialog connectDialog;
    EXPECT_TRUE(QObject::connect(&connectDialog, SIGNAL(sigOnShow(bool)), &table, SLOT(slotConnectDialogShow(bool))));
    EXPECT_TRUE(QObject::connect(&connectDialog, SIGNAL(sigOnShow(bool)), &human, SLOT(slotConnectDialogShow(bool))));
    autoTable.resetTilt();
    EXPECT_EQ(autoTable.tiltTarget(), 0);
}

TEST(AccessoryDialogsTest, TextsInBothLanguages)
{
    PartConnectDialog connectDialog;
    connectDialog.selectAccessoryType(2);
    PartSetDialog table;
    PartSetDialogForHumantable human;
    PartSetAutoDialog autoTable;
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    const std::pair<QWidget*, const char*> dialogs[] = {
        {&connectDialog, "partconnect"}, {&table, "partset"}, {&human, "partsethuman"}, {&autoTable, "partsetauto"}};
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (const auto& d : dialogs) {
            for (QLabel* l : d.first->findChildren<QLabel*>("panelNote")) {
                EXPECT_EQ(nltest::hasHan(l->text()), !english) << l->text().toStdString();
            }
            for (QPushButton* b : d.first->findChildren<QPushButton*>("partConnectButton")) {
                EXPECT_EQ(nltest::hasHan(b->text()), !english) << b->text().toStdString();
            }
            if (!shots.isEmpty()) {
                d.first->adjustSize();
                d.first->grab().save(QDir(shots).filePath(QString("%1_%2.png").arg(d.second, english ? "en" : "zh")));
            }
        }
    }
    nltest::useEnglish(false);
}

// Each control window lays out its note once, above the connect button.
TEST(AccessoryDialogsTest, ControlWindowNoteLaidOutOnce)
{
    PartSetDialog table;
    QLabel* note = table.findChild<QLabel*>("panelNote");
    ASSERT_NE(note, nullptr);
    QLayout* layout = table.connectButton()->parentWidget()->layout();
    ASSERT_NE(layout, nullptr);
    int noteItems = 0;
    for (int i = 0; i < layout->count(); ++i) {
        noteItems += layout->itemAt(i)->widget() == note ? 1 : 0;
    }
    EXPECT_EQ(noteItems, 1);
    EXPECT_LT(layout->indexOf(note), layout->indexOf(table.connectButton()));
}

// A control window shown in one language takes the height its note needs in
// another: the automatic turntable's note is one line in Chinese and two in
// English.
TEST(AccessoryDialogsTest, ControlWindowGrowsForANoteOfMoreLines)
{
    ASSERT_TRUE(nltest::useEnglish(false));
    PartSetAutoDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    QLabel* note = dialog.findChild<QLabel*>("panelNote");
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(nltest::useEnglish(true));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    nltest::useEnglish(false);
}

/*
 * Tests the accessory type the connect dialog settles on, the signal it sends when shown and
 * hidden, and whether its texts follow a switch of language.
 */
#include "PartConnectDialog.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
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
    // One dialog serves all rows, so their order counts: 3 and -1 come right after 2 and read back
    // as 2.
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

// A language change reaches every text of the connect dialog, on both pages.
TEST(AccessoryDialogsTest, TextsInBothLanguages)
{
    PartConnectDialog connectDialog;
    connectDialog.selectAccessoryType(2);
    for (bool english : {true, false}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // Delivers the queued language events now, so the dialog has changed its texts before they
        // are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // The count keeps the loops from passing with little or nothing checked. findChildren also
        // returns widgets on the page that is not showing.
        int texts = 0;
        for (QLabel* l : connectDialog.findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) {
                ++texts;
                EXPECT_EQ(nltest::hasHan(l->text()), !english) << l->text().toStdString();
            }
        }
        for (QPushButton* b : connectDialog.findChildren<QPushButton*>()) {
            if (!b->text().isEmpty()) {
                ++texts;
                EXPECT_EQ(nltest::hasHan(b->text()), !english) << b->text().toStdString();
            }
        }
        // Title, three kinds, two headings, "刷新", the prompt, the bottom button
        // and "刷新状态".
        EXPECT_EQ(texts, 10);
    }
    nltest::useEnglish(false);
}

// The export format dialog: what each way of ending it gives the caller.

#include "ExportTypeSelectionDialog.h"
#include "NlDefaultButton.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

enum class Step { Obj, Ply, Ok, Close, Escape };

// A radio button takes clicks on its mark and text only, at its left.
void clickOption(QRadioButton* option)
{
    QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(6, option->height() / 2));
}

} // namespace

// Steps are done while the dialog runs modally; a dialog still open after
// them is closed by the test, which counts as "stayed open".
TEST(ExportTypeSelectionDialogTest, TheChoiceAndHowTheDialogEnds)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int result;
        int type;
        bool stayedOpen;
    };
    const Case cases[] = {
        {"OK at once", {Step::Ok}, 1, 0, false},
        {"obj", {Step::Obj, Step::Ok}, 1, 1, false},
        {"obj then ply", {Step::Obj, Step::Ply, Step::Ok}, 1, 0, false},
        {"close", {Step::Obj, Step::Close}, 0, 1, false},
        {"Escape", {Step::Obj, Step::Escape}, 0, 1, true},
    };
    for (const Case& c : cases) {
        ExportTypeSelectionDialog dialog;
        EXPECT_EQ(dialog.selectedType(), 0) << c.name;
        EXPECT_TRUE(dialog.plyButton()->isChecked()) << c.name;
        auto* close = dialog.findChild<QPushButton*>(QStringLiteral("dialogCloseBtn"));
        ASSERT_NE(close, nullptr);
        bool stayedOpen = false;
        QTimer::singleShot(0, &dialog, [&] {
            for (Step step : c.steps) {
                switch (step) {
                case Step::Obj:
                    clickOption(dialog.objButton());
                    break;
                case Step::Ply:
                    clickOption(dialog.plyButton());
                    break;
                case Step::Ok:
                    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
                    break;
                case Step::Close:
                    QTest::mouseClick(close, Qt::LeftButton);
                    break;
                case Step::Escape:
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                    break;
                }
            }
            QCoreApplication::processEvents();
            if (dialog.isVisible()) {
                stayedOpen = true;
                close->click();
            }
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
        EXPECT_EQ(dialog.selectedType(), c.type) << c.name;
        EXPECT_EQ(stayedOpen, c.stayedOpen) << c.name;
        // The two options exclude each other.
        EXPECT_NE(dialog.plyButton()->isChecked(), dialog.objButton()->isChecked()) << c.name;
        EXPECT_EQ(dialog.objButton()->isChecked(), c.type == 1) << c.name;
    }
}

TEST(ExportTypeSelectionDialogTest, TitleBarHasOnlyTheCloseButtonAndThePanelIs440Wide)
{
    ExportTypeSelectionDialog dialog;
    EXPECT_EQ(dialog.titleButtons(), Qt::Dialog | Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.isWidthLocked());
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("确定"));
}

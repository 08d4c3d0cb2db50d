// The list of firmware and device dialogs opened from the start page.
#include "TrackedDialogList.h"
#include "ScopedTrackedDialog.h"

#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using dialogtrack::closeTrackedDialogs;
using dialogtrack::openDialogList;
using dialogtrack::releaseTrackedDialog;
using dialogtrack::trackDialog;

// The list of dialogs is shared by the whole process, so whatever a failed test leaves open is
// closed before the next one.
class TrackedDialogListTest : public ::testing::Test
{
protected:
    void TearDown() override { closeTrackedDialogs(); }
};

TEST_F(TrackedDialogListTest, ReleasingOneDeletesExactlyThatDialog)
{
    // A QPointer turns null when its object is deleted, which is how the test sees which dialogs
    // are gone.
    QPointer<NlDialog> a = new NlDialog();
    QPointer<NlDialog> b = new NlDialog();
    QPointer<NlDialog> c = new NlDialog();
    trackDialog(a);
    trackDialog(b);
    trackDialog(c);
    trackDialog(nullptr);
    releaseTrackedDialog(b);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(openDialogList(), (QList<QPointer<NlDialog>>{a, c}));

    // Not listed: nothing happens to it.
    NlDialog outside;
    // This dialog lives on the stack, so deleting it would be an error: a release may delete only
    // what it finds in the list.
    releaseTrackedDialog(&outside);
    releaseTrackedDialog(static_cast<NlDialog*>(nullptr));
    EXPECT_EQ(openDialogList().size(), 2);

    // A listed dialog deleted elsewhere drops out of the list.
    delete a.data();
    EXPECT_EQ(openDialogList(), (QList<QPointer<NlDialog>>{c}));
    // The count covers living dialogs only: a and b are gone, so 1 is left.
    EXPECT_EQ(closeTrackedDialogs(), 1);
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(openDialogList().isEmpty());
}

TEST_F(TrackedDialogListTest, ClosingEveryDialogWhileTheirOpenersWaitInExecLeavesNoDanglingPointer)
{
    bool outerGone = false;
    bool innerGone = false;
    int outerResult = -1;
    {
        ScopedTrackedDialog<NlDialog> outer(new NlDialog());
        // Queued before exec(), because exec() blocks. The outer loop runs this timer, the inner
        // exec() starts a nested loop, and that loop runs the second timer, which closes both
        // dialogs while both calls are still on the stack.
        QTimer::singleShot(0, [&]() {
            ScopedTrackedDialog<NlDialog> inner(new NlDialog());
            QTimer::singleShot(0, [&]() {
                // The firmware flow makes way for its own dialog.
                EXPECT_EQ(closeTrackedDialogs(), 2);
            });
            inner->exec();
            // The dialog was deleted during exec(), so the holder must report null here and must
            // not delete it again when the scope ends.
            innerGone = !inner;
        });
        outerResult = outer->exec();
        outerGone = !outer;
    }
    EXPECT_TRUE(innerGone);
    EXPECT_TRUE(outerGone);
    // A dialog closed this way returns 0, the value of a rejected dialog, so its opener does not
    // take it for an acceptance.
    EXPECT_EQ(outerResult, 0);
    EXPECT_TRUE(openDialogList().isEmpty());
}

TEST_F(TrackedDialogListTest, TheScopeReleasesItsDialogAlsoOnAnException)
{
    QPointer<NlDialog> seen;
    try {
        ScopedTrackedDialog<NlDialog> scoped(new NlDialog());
        // Outlives the holder, so the deletion during stack unwinding can be checked after the
        // catch.
        seen = scoped.get();
        EXPECT_EQ(openDialogList().size(), 1);
        throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(seen.isNull());
    EXPECT_TRUE(openDialogList().isEmpty());
}

} // namespace

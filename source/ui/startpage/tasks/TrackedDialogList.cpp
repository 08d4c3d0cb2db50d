/*
 * Keeps one list of guarded pointers, which turn null when a dialog is deleted elsewhere. Such
 * entries stay until openDialogList(), releaseTrackedDialog() or closeTrackedDialogs() clears them
 * out.
 */
#include "TrackedDialogList.h"

namespace dialogtrack {

namespace {
QList<QPointer<NlDialog>>& dialogList()
{
    static QList<QPointer<NlDialog>> list;
    return list;
}

void dropDeleted()
{
    // A pointer whose dialog is gone compares equal to a null QPointer.
    dialogList().removeAll(QPointer<NlDialog>());
}
} // namespace

QList<QPointer<NlDialog>> openDialogList()
{
    dropDeleted();
    return dialogList();
}

void trackDialog(NlDialog* dialog)
{
    if (dialog) {
        dialogList().append(dialog);
    }
}

void releaseTrackedDialog(NlDialog* dialog)
{
    dropDeleted();
    if (!dialog) {
        return;
    }
    QList<QPointer<NlDialog>>& list = dialogList();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].data() == dialog) {
            // Removed before the deletion, so that a destructor that reaches the list no longer
            // finds this dialog.
            list.removeAt(i);
            delete dialog;
            return;
        }
    }
}

int closeTrackedDialogs()
{
    // Taken first: a dialog's destruction may reach the list again.
    const QList<QPointer<NlDialog>> taken = dialogList();
    dialogList().clear();
    int deleted = 0;
    for (const QPointer<NlDialog>& dialog : taken) {
        if (dialog) {
            dialog->close();
        }
        // Checked again because close() may delete the dialog, for instance with
        // Qt::WA_DeleteOnClose; such a dialog is not counted.
        if (dialog) {
            delete dialog.data();
            ++deleted;
        }
    }
    return deleted;
}

} // namespace dialogtrack

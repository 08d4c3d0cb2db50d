#pragma once

#include "NlDialog.h"

#include <QList>
#include <QPointer>

// The process-wide list of the firmware and device dialogs that the start
// page and the device settings dialog opened. The firmware upgrade flow
// closes and deletes every listed dialog before it opens its own, so the
// list holds guarded pointers, and an opener that ran a listed dialog
// checks its own guarded pointer after exec() before it touches the dialog
// again. GUI thread only.
namespace dialogtrack {

// The listed dialogs still alive, in the order they were listed.
QList<QPointer<NlDialog>> openDialogList();

// Appends the dialog (nothing for null).
void trackDialog(NlDialog* dialog);

// Removes the dialog from the list and deletes it; nothing when it is not
// listed (or already gone).
void releaseTrackedDialog(NlDialog* dialog);

template <typename Dialog>
void releaseTrackedDialog(QPointer<Dialog>& dialog)
{
    releaseTrackedDialog(static_cast<NlDialog*>(dialog.data()));
    dialog.clear();
}

// Closes and deletes every listed dialog and empties the list; the number
// deleted.
int closeTrackedDialogs();

} // namespace dialogtrack

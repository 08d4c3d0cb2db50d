#pragma once

#include <QList>

class QDialog;

// Dialogs opened from the start page and the device settings; each is removed
// from the list when it closes. Empty at start. GUI thread only.
extern QList<QDialog*> openDialogList;

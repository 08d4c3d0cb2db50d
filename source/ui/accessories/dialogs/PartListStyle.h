#pragma once

#include <QString>

class QListWidget;
class QWidget;

namespace partdialog {

// The look both accessory lists share; no horizontal scroll bar.
void setUpPartList(QListWidget* list);
// Takes the row's list item out and deletes it with its row widget; the
// widget goes once control is back in the event loop, since the request
// that removes a row may come from that row.
void takeListRow(QListWidget* list, int row, QWidget* widget);

} // namespace partdialog

#pragma once

#include <QString>

class QLabel;
class QListWidget;
class QMovie;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace partdialog {

// The look both accessory lists share; no horizontal scroll bar.
void setUpPartList(QListWidget* list);
// Takes the row's list item out and deletes it with its row widget; the
// widget goes once control is back in the event loop, since the request
// that removes a row may come from that row.
void takeListRow(QListWidget* list, int row, QWidget* widget);

// What the rows of both lists share.
// The row's background when the pointer is not on it.
QString rowNormalStyle();
// The thin line above a row (hidden on the first), added to its column.
QLabel* addRowLine(QWidget* row, QVBoxLayout* column);
// The hidden waiting spinner of a row and its animation.
QLabel* makeRowSpinner(QWidget* row, QMovie** movie);
// Shows the spinner running, or hides it stopped.
void showRowSpinner(QLabel* spinner, QMovie* movie, bool waiting);
// The row and its connect button as the pointer enters (hovered) or leaves;
// entering shows the button where the row allows it, leaving hides it.
void showRowHover(QWidget* row, QPushButton* connectButton, bool hovered, bool buttonAllowed);

} // namespace partdialog

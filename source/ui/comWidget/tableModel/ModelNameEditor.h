#pragma once

class QLineEdit;
class QRect;
class QWidget;

// The in-place name editor of the marker list and the model table: at most
// 32 characters, none of the characters namerules::isRefusedCharacter
// refuses (\ / ? * : " < > |), opened with nothing selected.
namespace modelnameeditor {

QLineEdit* create(QWidget* parent);
// Width of the cell less 8, left-aligned and vertically centred in it.
void place(QLineEdit* editor, const QRect& cell);

} // namespace modelnameeditor

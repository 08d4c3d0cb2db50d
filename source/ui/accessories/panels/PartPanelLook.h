#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// What the automatic turntable settings window and the two turntable control
// panels share in their looks: the painted shadow and body, their style
// sheet, staying on top, and texts elided to their widgets.
namespace partpanel {

// Three shadow outlines and the rounded "#474747" body over the widget.
void paintBody(QWidget* window);

// The windows' style sheet (object names of their widgets).
QString styleSheet();

// Keeps a top-level window above others, or lets it go, through its window
// handle (it stays shown).
void setStaysOnTop(QWidget* window, bool onTop);

// The text; on a button of fixed width, elided at the right to the width
// less 10 pixels when wider than that. Other buttons take the text's width.
void elideButtonText(QAbstractButton* button, const QString& text);
// The text; on a label of fixed width, elided at the right to that width
// when wider than the width less 10 pixels. Other labels take the text's
// width.
void elideLabelText(QLabel* label, const QString& text);

} // namespace partpanel

#pragma once

class QLabel;
class QVBoxLayout;
class QWidget;

// The plain lines a panel or dialog shows until its real content exists: an
// optional title ("panelTitle") and a wrapped note ("panelNote"), styled by
// the style sheet through their object names.
namespace panelnote {

// A wrapped note label; minimumWidth 0 leaves the width to the layout.
QLabel* makeNote(QWidget* parent, int minimumWidth = 0);

// The column layout of a side panel (16 px margins, 12 px spacing) with a
// title and a note in it; title and note receive the two labels. The
// caller adds further widgets and the closing stretch.
QVBoxLayout* makePanelColumn(QWidget* panel, QLabel*& title, QLabel*& note);

// The content layout of a small dialog (24/16 px margins) with a note of at
// least 360 px in it; the caller installs the layout as the content.
QVBoxLayout* makeDialogColumn(QLabel*& note);

} // namespace panelnote

/*
 * Builds the labels and column layouts of simple panels and dialogs; both columns take their note
 * from makeNote, so wrapping and object name agree.
 */
#include "PanelNote.h"

#include <QLabel>
#include <QVBoxLayout>

namespace panelnote {

QLabel* makeNote(QWidget* parent, int minimumWidth)
{
    auto* note = new QLabel(parent);
    note->setObjectName(QStringLiteral("panelNote"));
    note->setWordWrap(true);
    if (minimumWidth > 0) {
        note->setMinimumWidth(minimumWidth);
    }
    return note;
}

QVBoxLayout* makePanelColumn(QWidget* panel, QLabel*& title, QLabel*& note)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    title = new QLabel(panel);
    title->setObjectName(QStringLiteral("panelTitle"));
    note = makeNote(panel);
    layout->addWidget(title);
    layout->addWidget(note);
    return layout;
}

QVBoxLayout* makeDialogColumn(QLabel*& note)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(24, 16, 24, 24);
    // Has no parent yet: Qt gives the label one when the caller installs the layout on a widget.
    note = makeNote(nullptr, 360);
    layout->addWidget(note);
    return layout;
}

} // namespace panelnote

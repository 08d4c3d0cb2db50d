/*
 * Sets up the card grid and turns presses, reported by the card delegate as area codes, into check
 * mark changes and signals. quendacard::pressFor decides what a code means, so the view holds no
 * geometry. The check state lives in the model, and the other actions are left to the signals'
 * receivers.
 */
#include "QUENDAProjectInfoIconView.h"

#include "QUENDAProjectInfoIconDelegate.h"
#include "QuendaCardRules.h"

#include <QScrollBar>

QUENDAProjectInfoIconView::QUENDAProjectInfoIconView(QWidget* parent)
    : ProjectInfoIconView(parent, new QUENDAProjectInfoIconDelegate)
{
    setObjectName(QStringLiteral("QuendaProjectInfoIconView"));
    setViewMode(QListView::IconMode);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalScrollBar()->setSingleStep(100);
}

QUENDAProjectInfoIconDelegate* QUENDAProjectInfoIconView::quendaDelegate() const
{
    // The cast is unchecked and relies on the constructor having given the base class a
    // QUENDAProjectInfoIconDelegate.
    return static_cast<QUENDAProjectInfoIconDelegate*>(m_delegate);
}

void QUENDAProjectInfoIconView::slotItemMousePressed(QModelIndex index, QRect rect, int area)
{
    Q_UNUSED(rect);
    switch (quendacard::pressFor(area)) {
    case quendacard::Press::ToggleCheck:
        if (model() != nullptr && index.isValid()) {
            // DisplayRole holds the check state as a bool. It is written before the signal, so a
            // receiver called directly reads the new state; an invalid index writes nothing but is
            // still signalled.
            model()->setData(index, !index.data(Qt::DisplayRole).toBool(), Qt::DisplayRole);
        }
        emit sigItemCheckboxClicked(index);
        break;
    case quendacard::Press::More:
        emit sigItemMoreBtnClicked(index);
        break;
    case quendacard::Press::Delete:
        emit sigItemDeleteBtnClicked(index);
        break;
    case quendacard::Press::None:
        break;
    }
    viewport()->update();
}

void QUENDAProjectInfoIconView::slotItemMouseReleased(QModelIndex index)
{
    Q_UNUSED(index);
    viewport()->update();
}

void QUENDAProjectInfoIconView::slotItemEditFinished(QModelIndex index, QString name)
{
    emit sigItemNameChanged(index, name);
}

void QUENDAProjectInfoIconView::resizeEvent(QResizeEvent* event)
{
    // The style sheet fixes the card size; skip the grid's own sizing.
    QListView::resizeEvent(event);
}

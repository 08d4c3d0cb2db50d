/*
 * Lists the accessories a scan found, one row widget for each list item. m_items keeps the widgets
 * in the order of the list items, so one index addresses both. A click in a row is passed on as
 * sigConnectItem and sets m_connecting; rows added from then on start with their button blocked,
 * until setConnectStatus() clears the flag.
 */
#include "PartFindListWidget.h"

#include "PartDialogRules.h"
#include "PartFindItem.h"
#include "PartListStyle.h"

PartFindListWidget::PartFindListWidget(QWidget* parent) : QListWidget(parent)
{
    partdialog::setUpPartList(this);
}

PartFindListWidget::~PartFindListWidget() = default;

void PartFindListWidget::addPartItem(const QString& name, const QString& uid, PartManagement::AccessoriesType type)
{
    auto* row = new PartFindItem(name, uid, type, this);
    connect(row, &PartFindItem::sigClickeConnect, this,
            [this](const QString& rowName, const QString& rowUid, PartManagement::AccessoriesType rowType) {
                emit sigConnectItem(rowName, rowUid, rowType);
                m_connecting = true;
            });
    if (m_connecting) {
        row->setOperationEnabled(false);
    }
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(width(), 56));
    addItem(item);
    // The item must already be in the list, since a widget can only be set on an item the list
    // knows.
    setItemWidget(item, row);
    m_items.append(row);
    updateItemLines();
}

void PartFindListWidget::removeRow(int row)
{
    // Takes the widget and the list item out at the same index to keep both in step. The index
    // must be valid, and the caller updates the lines afterwards.
    PartFindItem* widget = m_items.takeAt(row);
    partdialog::takeListRow(this, row, widget);
}

void PartFindListWidget::removePartItem(const QString& name, const QString& uid)
{
    Q_UNUSED(name);
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->uid() == uid) {
            removeRow(row);
            // Only the first row with this identifier goes; later duplicates stay.
            break;
        }
    }
    updateItemLines();
}

void PartFindListWidget::clearItems()
{
    // Runs from the end so that a removal doesn't shift the rows still to come.
    for (int row = m_items.size() - 1; row >= 0; --row) {
        removeRow(row);
    }
    updateItemLines();
}

void PartFindListWidget::setItemsEnabled(bool enabled)
{
    for (PartFindItem* row : m_items) {
        row->setOperationEnabled(enabled);
    }
}

void PartFindListWidget::setConnectStatus(const QString& name, const QString& uid, bool ok)
{
    Q_UNUSED(name);
    m_connecting = false;
    // There is no early exit, because several rows may carry the same identifier.
    for (PartFindItem* row : m_items) {
        if (row->uid() == uid) {
            row->setConnectStatus(ok);
        }
    }
}

void PartFindListWidget::updateItemLines()
{
    for (int row = 0; row < m_items.size(); ++row) {
        m_items.at(row)->setLineVisible(row != 0);
    }
}

void PartFindListWidget::showAllItems()
{
    showItemsOfType(partdialog::kAnyType);
}

void PartFindListWidget::showItemsOfType(int type)
{
    // The filter isn't stored, so a row added later shows until this is called again.
    for (int row = 0; row < m_items.size(); ++row) {
        item(row)->setHidden(!partdialog::rowShown(m_items.at(row)->type(), type));
    }
}

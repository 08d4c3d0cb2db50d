/*
 * Keeps the known accessories as rows of a list widget, with a parallel list of the row widgets in
 * m_items. Index i in m_items must stay row i of the widget: adding puts both at 0, removing goes
 * through removeRow, and the type filter depends on the match. Signals from a row are passed
 * straight on.
 */
#include "PartAbleListWidget.h"

#include "PartAbleItem.h"
#include "PartDialogRules.h"
#include "PartListStyle.h"

PartAbleListWidget::PartAbleListWidget(QWidget* parent) : QListWidget(parent)
{
    partdialog::setUpPartList(this);
}

PartAbleListWidget::~PartAbleListWidget() = default;

void PartAbleListWidget::addPartItem(const QString& name, const QString& uid, PartManagement::AccessoriesType type)
{
    if (containsPart(name, uid)) {
        return;
    }
    auto* row = new PartAbleItem(name, uid, type, this);
    connect(row, &PartAbleItem::sigConnect, this, &PartAbleListWidget::sigConnect);
    connect(row, &PartAbleItem::sigDisConnect, this, &PartAbleListWidget::sigDisConnect);
    connect(row, &PartAbleItem::sigDisPart, this, &PartAbleListWidget::sigDisPart);
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(width(), 52));
    insertItem(0, item);
    setItemWidget(item, row);
    m_items.prepend(row);
    updateItemLines();
}

bool PartAbleListWidget::containsPart(const QString& name, const QString& uid) const
{
    Q_UNUSED(name);
    for (const PartAbleItem* row : m_items) {
        if (row->uid() == uid) {
            return true;
        }
    }
    return false;
}

// Takes the row out of m_items and the widget together. Callers update the separator lines
// afterwards, so clearing many rows does that just once.
void PartAbleListWidget::removeRow(int row)
{
    PartAbleItem* widget = m_items.takeAt(row);
    partdialog::takeListRow(this, row, widget);
}

void PartAbleListWidget::removePartItem(const QString& name, const QString& uid)
{
    Q_UNUSED(name);
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->uid() == uid) {
            removeRow(row);
            updateItemLines();
            return;
        }
    }
}

void PartAbleListWidget::clearItems()
{
    // From the bottom up, so that the indexes still to come stay valid: three rows go as 2, 1, 0.
    for (int row = m_items.size() - 1; row >= 0; --row) {
        removeRow(row);
    }
    updateItemLines();
}

void PartAbleListWidget::setItemsEnabled(bool enabled)
{
    for (PartAbleItem* row : m_items) {
        row->setOperationEnabled(enabled);
    }
}

void PartAbleListWidget::setConnectStatus(const QString& name, const QString& uid, bool connected)
{
    Q_UNUSED(name);
    for (PartAbleItem* row : m_items) {
        if (row->uid() == uid) {
            row->setConnectStatus(connected);
        }
    }
}

void PartAbleListWidget::updateItemLines()
{
    for (int row = 0; row < m_items.size(); ++row) {
        m_items.at(row)->setLineVisible(row != 0);
    }
}

void PartAbleListWidget::showAllItems()
{
    showItemsOfType(partdialog::kAnyType);
}

void PartAbleListWidget::showItemsOfType(int type)
{
    for (int row = 0; row < m_items.size(); ++row) {
        // Rows are hidden, not removed: a hidden one still receives status changes and still
        // counts in containsPart.
        item(row)->setHidden(!partdialog::rowShown(m_items.at(row)->type(), type));
    }
}

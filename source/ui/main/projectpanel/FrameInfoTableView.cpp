/*
 * Shows the frames as whole selectable rows and turns mouse input into two requests, one to delete
 * a frame and one to extract the picked frames. A click reported by the delegate in the delete
 * column records the button's rectangle, and the next release uses it to tell a delete click from
 * the end of a selection. Rows may be loaded in parts, so the code separates the model's full
 * frame list from the rows it currently exposes. The mouse flag starts at zero, so user presses
 * and moves are dropped until it is set.
 */
#include "FrameInfoTableView.h"

#include "FrameInfoDelegate.h"
#include "FrameInfoHorizontalHeader.h"
#include "FrameInfoModel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>

FrameInfoTableView::FrameInfoTableView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("frameInfoTableView"));
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setDefaultSectionSize(48);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new FrameInfoDelegate(this);
    setItemDelegate(m_delegate);
    m_header = new FrameInfoHorizontalHeader(this);
    m_header->setObjectName(QStringLiteral("FrameInfoHorizHeader"));
    setHorizontalHeader(m_header);
    connect(m_delegate, &FrameInfoDelegate::sigClicked, this, &FrameInfoTableView::onDelegateClicked);
}

void FrameInfoTableView::setDelegateMode(int mode)
{
    m_delegate->setHighlightMode(mode);
    viewport()->update();
}

int FrameInfoTableView::delegateMode() const
{
    return m_delegate->highlightMode();
}

// Needs a model with its six columns in place, since the header can only set up sections that
// exist. Columns 4 and 5 are hidden but their data stays readable, which frameIdOfRow relies on.
void FrameInfoTableView::setupColumns()
{
    QHeaderView* header = horizontalHeader();
    // Lowered first, as a larger style minimum would widen the 16 pixel columns.
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 16);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->setSectionResizeMode(3, QHeaderView::Fixed);
    header->resizeSection(3, 16);
    updateDeleteColumnWidth();
    setColumnHidden(4, true);
    setColumnHidden(5, true);
}

void FrameInfoTableView::updateDeleteColumnWidth()
{
    if (model() == nullptr || model()->columnCount() < 3) {
        return;
    }
    QFont font = this->font();
    font.setPixelSize(14);
    // The title's width plus 16, but at least 36: a 28 pixel title gives 44, a 15 pixel one gives
    // 36 rather than 31.
    const int width = QFontMetrics(font).horizontalAdvance(FrameInfoHorizontalHeader::tr("删除")) + 16;
    horizontalHeader()->resizeSection(2, std::max(36, width));
}

int FrameInfoTableView::frameCount() const
{
    // The frame model's own list also counts rows not fetched yet; for another model only the
    // loaded rows can be counted.
    if (auto* frames = qobject_cast<FrameInfoModel*>(model())) {
        return frames->frames().size();
    }
    return model() != nullptr ? model()->rowCount() : 0;
}

int FrameInfoTableView::frameIdOfRow(int row) const
{
    // Reads the frame list directly, so a row that is not loaded yet still gives its id.
    if (auto* frames = qobject_cast<FrameInfoModel*>(model())) {
        return row >= 0 && row < frames->frames().size() ? static_cast<int>(frames->frames().at(row).frameId) : -1;
    }
    const QModelIndex index = model() != nullptr ? model()->index(row, 4) : QModelIndex();
    return index.isValid() ? index.data().toInt() : -1;
}

bool FrameInfoTableView::ensureRowLoaded(int row)
{
    QAbstractItemModel* m = model();
    if (m == nullptr) {
        return false;
    }
    bool fetched = false;
    while (row >= m->rowCount() && m->canFetchMore(QModelIndex())) {
        const int before = m->rowCount();
        m->fetchMore(QModelIndex());
        fetched = true;
        // A fetch that adds no rows would otherwise repeat forever while the model still claims to
        // have more.
        if (m->rowCount() <= before) {
            break;
        }
    }
    return fetched;
}

void FrameInfoTableView::selectRowAndPress(int row)
{
    if (model() == nullptr || row < 0) {
        return;
    }
    // An unloaded row has no valid index, so it must be fetched before it can be selected; if it
    // is still missing, nothing happens.
    ensureRowLoaded(row);
    if (row >= model()->rowCount()) {
        return;
    }
    selectRow(row);
    const QRect cell = visualRect(model()->index(row, 1));
    // A point 5 pixels inside the name cell, in viewport coordinates, so the press lands on column
    // 1 and not on the delete button.
    const QPoint at(columnViewportPosition(1) + 5, cell.top() + 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press reaches the table's own handling whatever the mouse flag.
    QTableView::mousePressEvent(&press);
}

void FrameInfoTableView::onDelegateClicked(const QModelIndex& index, const QPoint&, const QRect& rect)
{
    if (index.column() != 2) {
        return;
    }
    // Stored before the signal goes out, so a release handled while a connected slot runs already
    // finds it.
    m_deleteRect = rect;
    emit sigItemDeleted(index);
}

void FrameInfoTableView::mousePressEvent(QMouseEvent* event)
{
    if (m_mouseEnabled != 0) {
        QTableView::mousePressEvent(event);
    }
}

void FrameInfoTableView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouseEnabled != 0) {
        QTableView::mouseMoveEvent(event);
    }
}

// Works regardless of the mouse flag. With the last row at 96 and 48 high, bottom is 139, so a
// release at 140 or lower does nothing.
void FrameInfoTableView::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractItemModel* m = model();
    const int rows = m != nullptr ? m->rowCount() : 0;
    // The bottom of the last row as shown, less a margin.
    const int bottom = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) - 5 : 0;
    const bool onRows = rows > 0 && event->pos().y() <= bottom;
    const bool onDelete = m_deleteRect.contains(event->pos());
    // Cleared on every release, or a later selection ending at the same place would be taken for a
    // delete click.
    m_deleteRect = QRect();
    if (onRows && !onDelete) {
        emit sigItemSelected();
        QTableView::mouseReleaseEvent(event);
    }
}

void FrameInfoTableView::changeEvent(QEvent* event)
{
    // The translated title may be longer or shorter, so the column is measured again.
    if (event->type() == QEvent::LanguageChange) {
        updateDeleteColumnWidth();
    }
    QTableView::changeEvent(event);
}

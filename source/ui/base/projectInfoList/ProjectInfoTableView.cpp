/*
 * Ties a custom header, a painting delegate and the model into one table. Delegate signals arrive
 * in slots here, where projectlist rules turn column and download state into the signal to emit. A
 * hover stores position, column and state and restarts a timer, and the timeout shows a tooltip
 * only if the cursor has not moved. The column setup works on whichever model is set at that
 * moment.
 */
#include "ProjectInfoTableView.h"

#include "LogRecord.h"
#include "ProjectInfo.h"
#include "ProjectInfoHorizontalHeader.h"
#include "ProjectInfoListDelegate.h"
#include "ProjectListRules.h"

#include <QCursor>
#include <QHeaderView>
#include <QToolTip>

ProjectInfoTableView::ProjectInfoTableView(QWidget* parent)
    : QTableView(parent)
{
    verticalHeader()->hide();
    setShowGrid(false);
    verticalHeader()->setDefaultSectionSize(56);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);

    m_delegate = new ProjectInfoListDelegate(this);
    setItemDelegate(m_delegate);

    m_header = new ProjectInfoHorizontalHeader(this);
    m_header->setObjectName(QStringLiteral("ProjectInfoTableHeader"));
    // The view drops its former header here, and with it the sorting connections made by the first
    // setSortingEnabled call.
    setHorizontalHeader(m_header);
    // Wires the new header for sorting: a click on a title sorts the model
    // through the header's indicator.
    setSortingEnabled(true);
    m_toolTipTimer.setSingleShot(true);

    connect(m_header, &QHeaderView::sectionClicked, this, &ProjectInfoTableView::slotHeaderViewSectionClicked);
    connect(m_delegate, &ProjectInfoListDelegate::sigMousePressed, this, &ProjectInfoTableView::slotItemClicked);
    connect(m_delegate, &ProjectInfoListDelegate::sigEditFinished, this, &ProjectInfoTableView::slotItemEditFinished);
    connect(m_delegate, &ProjectInfoListDelegate::sigDoubleClicked, this, &ProjectInfoTableView::sigItemDoubleClicked);
    connect(m_delegate, &ProjectInfoListDelegate::sigMouseHovered, this, &ProjectInfoTableView::slotItemMouseHovered);
    connect(&m_toolTipTimer, &QTimer::timeout, this, &ProjectInfoTableView::slotToolTipTimerTimeout);
}

void ProjectInfoTableView::setupColumns()
{
    // The style's own minimum could otherwise widen narrow sections such as the 24 pixel one.
    m_header->setMinimumSectionSize(1);
    const struct
    {
        int column;
        int width; // 0: stretch
    } columns[] = {{0, 48}, {1, 56}, {2, 0}, {3, 278}, {4, 165}, {5, 56}, {8, 24}};
    // Column 2 receives what the fixed ones leave: 48 + 56 + 278 + 165 + 56 + 24 = 627, so a
    // header 1000 pixels wide gives it 373.
    for (const auto& c : columns) {
        if (c.width == 0) {
            m_header->setSectionResizeMode(c.column, QHeaderView::Stretch);
        } else {
            m_header->setSectionResizeMode(c.column, QHeaderView::Fixed);
            m_header->resizeSection(c.column, c.width);
        }
    }
    for (int hidden : {6, 7, 9}) {
        setColumnHidden(hidden, true);
    }
    m_header->setSectionsClickable(true);
    if (model() != nullptr) {
        // The unique connection keeps a repeated call from connecting the slot twice. A model set
        // later is not connected until this runs again.
        connect(model(), &QAbstractItemModel::dataChanged, this, &ProjectInfoTableView::slotModelDataChanged,
                Qt::UniqueConnection);
    }
}

void ProjectInfoTableView::setCheckState(int state)
{
    m_header->setCheckState(state);
}

void ProjectInfoTableView::sortBySortIndicator()
{
    if (model() == nullptr) {
        return;
    }
    const int section = m_header->sortIndicatorSection();
    model()->sort(section == 0 ? 3 : section, m_header->sortIndicatorOrder());
}

void ProjectInfoTableView::slotHeaderViewSectionClicked(int section)
{
    if (section == 0) {
        emit sigAllItemCheckboxClicked();
    }
}

void ProjectInfoTableView::slotItemClicked(QModelIndex index)
{
    // Needed because one cell has two meanings: a press in column 5 becomes Delete for a project
    // awaiting download and More for another.
    const bool needsDownload = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>().needsDownload;
    switch (projectlist::tablePress(index.column(), needsDownload)) {
    case projectlist::TablePress::Download: emit sigItemDownloadClicked(index); break;
    case projectlist::TablePress::ToggleCheck: slotItemCheckboxClicked(index); break;
    case projectlist::TablePress::Delete: emit sigItemDeleteBtnClicked(index); break;
    case projectlist::TablePress::More: slotItemMoreBtnClicked(index); break;
    case projectlist::TablePress::None: break;
    }
}

void ProjectInfoTableView::slotItemCheckboxClicked(QModelIndex index)
{
    if (model() != nullptr) {
        // Written before the signal goes out, so receivers read the state after the toggle.
        model()->setData(index, !index.data(Qt::DisplayRole).toBool(), Qt::DisplayRole);
    }
    emit sigItemCheckboxClicked(index);
}

void ProjectInfoTableView::slotItemMoreBtnClicked(QModelIndex index)
{
    // If a receiver runs a menu inside the emit, hover reports arriving meanwhile are dropped by
    // slotItemMouseHovered, so no tooltip appears over the menu.
    m_moreMenuBusy = true;
    NL_INFO << "timer stop";
    m_toolTipTimer.stop();
    QToolTip::hideText();
    emit sigItemMoreBtnClicked(index);
    m_moreMenuBusy = false;
}

void ProjectInfoTableView::slotModelDataChanged(QModelIndex /*topLeft*/, QModelIndex /*bottomRight*/,
                                                QVector<int> /*roles*/)
{
    viewport()->update();
}

void ProjectInfoTableView::slotItemEditFinished(QModelIndex index, QString name)
{
    if (index.column() == 2) {
        emit sigItemNameChanged(index, name);
    }
}

void ProjectInfoTableView::slotItemMouseHovered(QPoint globalPos, int column, bool needsDownload)
{
    if (m_moreMenuBusy) {
        return;
    }
    // Kept in viewport coordinates, so a window that moves under a resting cursor also counts as
    // movement at the timeout.
    m_hoverPos = viewport()->mapFromGlobal(globalPos);
    m_hoverColumn = column;
    m_hoverNeedsDownload = needsDownload;
    QToolTip::hideText();
    NL_INFO << "timer start";
    // Starting a running timer resets it, so the delay counts from the latest hover report.
    m_toolTipTimer.start(projectlist::kToolTipDelayMs);
}

void ProjectInfoTableView::slotToolTipTimerTimeout()
{
    if (viewport()->mapFromGlobal(QCursor::pos()) != m_hoverPos) {
        return; // the mouse moved on
    }
    // The text is an untranslated literal. tr finds it because tableToolTip marks its strings with
    // this class's name as context, and the two must stay equal.
    const char* text = projectlist::tableToolTip(m_hoverColumn, m_hoverNeedsDownload);
    if (*text != '\0') {
        QToolTip::showText(QCursor::pos(), tr(text), nullptr, QRect(), projectlist::kToolTipShowMs);
    }
}

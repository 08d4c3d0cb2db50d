/*
 * Connects the card delegate to the outside: the delegate reports presses, edits and hovering, and
 * the slots here act on them or pass them on as the view's own signals. A press on the status area
 * either asks for a download or flips the check value in the model. Hover reports feed a
 * single-shot timer, and a tooltip appears if the mouse has not moved when it fires. On resize the
 * card size is computed anew and applied through a style sheet.
 */
#include "ProjectInfoIconView.h"

#include "LogRecord.h"
#include "ProjectInfo.h"
#include "ProjectInfoIconDelegate.h"
#include "ProjectListRules.h"

#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>

ProjectInfoIconView::ProjectInfoIconView(QWidget* parent)
    : ProjectInfoIconView(parent, nullptr)
{
}

// The delegate may be null, in which case setUp() creates the standard one. One passed in is
// reparented to the view, which then owns and deletes it.
ProjectInfoIconView::ProjectInfoIconView(QWidget* parent, ProjectInfoIconDelegate* delegate)
    : QListView(parent)
    , m_delegate(delegate)
    , m_itemWidth(projectlist::kCardWidth)
    , m_itemHeight(projectlist::kCardHeight)
    , m_itemAspect(static_cast<float>(projectlist::kCardWidth) / static_cast<float>(projectlist::kCardHeight))
    , m_itemSpacing(projectlist::kCardSpacing)
{
    setUp();
}

void ProjectInfoIconView::setUp()
{
    setObjectName(QStringLiteral("ProjectInfoIconView"));
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    // Without tracking, mouse moves arrive only while a button is held down.
    setMouseTracking(true);
    // No click or key opens the name editor; renaming has to be started by an explicit edit()
    // call.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalScrollBar()->setSingleStep(100);

    if (m_delegate == nullptr) {
        m_delegate = new ProjectInfoIconDelegate(this);
    } else {
        m_delegate->setParent(this);
    }
    setItemDelegate(m_delegate);
    m_toolTipTimer.setSingleShot(true);

    connect(m_delegate, &ProjectInfoIconDelegate::sigMousePressed, this, &ProjectInfoIconView::slotItemMousePressed);
    connect(m_delegate, &ProjectInfoIconDelegate::sigMouseReleased, this, &ProjectInfoIconView::slotItemMouseReleased);
    connect(m_delegate, &ProjectInfoIconDelegate::sigDoubleClicked, this, &ProjectInfoIconView::sigItemDoubleClicked);
    connect(m_delegate, &ProjectInfoIconDelegate::sigEditFinished, this, &ProjectInfoIconView::slotItemEditFinished);
    connect(m_delegate, &ProjectInfoIconDelegate::sigMouseHovered, this, &ProjectInfoIconView::slotItemMouseHovered);
    connect(&m_toolTipTimer, &QTimer::timeout, this, &ProjectInfoIconView::slotToolTipTimerTimeout);
}

void ProjectInfoIconView::setHideMoreBtn(bool hide)
{
    m_delegate->setHideMoreBtn(hide);
}

void ProjectInfoIconView::setHideDeleteBtn(bool hide)
{
    m_delegate->setHideDeleteBtn(hide);
}

void ProjectInfoIconView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
}

void ProjectInfoIconView::resizeEvent(QResizeEvent* event)
{
    const int usable = event->size().width() - verticalScrollBar()->width();
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    // The current card size goes in and the result replaces it, so each resize builds on the one
    // before. The aspect ratio stays as the constructor computed it.
    const QSize card = projectlist::cardSizeFor(usable, rows, QSize(m_itemWidth, m_itemHeight), m_itemSpacing,
                                                m_itemAspect);
    m_itemWidth = card.width();
    m_itemHeight = card.height();
    const QString sheet = projectlist::cardStyleSheet(card, m_itemSpacing);
    if (sheet != styleSheet()) {
        setStyleSheet(sheet); // re-polishes the view: only when the size changed
    }
    // Runs last, when the card size and style sheet are already up to date.
    QListView::resizeEvent(event);
}

void ProjectInfoIconView::slotItemMousePressed(QModelIndex index, QRect /*rect*/, int area)
{
    const bool needsDownload = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>().needsDownload;
    // A press on the picture matches no case and leads only to the repaint below.
    switch (area) {
    case projectlist::StatusArea:
        if (needsDownload) {
            emit sigItemDownloadClicked(index);
        } else if (model() != nullptr) {
            // The check flag is read and written through column 0 of the pressed row, under
            // Qt::DisplayRole. The model is changed before the signal goes out, so receivers find
            // the new state.
            const QModelIndex check = model()->index(index.row(), 0);
            model()->setData(check, !check.data(Qt::DisplayRole).toBool(), Qt::DisplayRole);
            emit sigItemCheckboxClicked(index);
        }
        break;
    case projectlist::MoreArea:
        NL_INFO << "timer stop";
        // A tooltip already counting down would otherwise appear over the receiver's menu.
        m_toolTipTimer.stop();
        QToolTip::hideText();
        // The receiver may block in a menu; no tooltip meanwhile.
        m_moreMenuBusy = true;
        emit sigItemMoreBtnClicked(index);
        m_moreMenuBusy = false;
        break;
    case projectlist::DeleteArea: emit sigItemDeleteBtnClicked(index); break;
    default: break;
    }
    viewport()->update();
}

void ProjectInfoIconView::slotItemMouseReleased(QModelIndex /*index*/)
{
    viewport()->update();
}

void ProjectInfoIconView::slotItemEditFinished(QModelIndex index, QString name)
{
    emit sigItemNameChanged(index, name);
}

void ProjectInfoIconView::slotItemMouseHovered(QRect itemRect, QPoint globalPos, bool needsDownload)
{
    // Cards can still be repainted while the menu is open, and their hover reports must not start
    // the timer again.
    if (m_moreMenuBusy) {
        return;
    }
    m_hoverRect = itemRect;
    // Kept in viewport coordinates, the same system as the item rectangle and the comparison made
    // when the timer fires.
    m_hoverPos = viewport()->mapFromGlobal(globalPos);
    m_hoverNeedsDownload = needsDownload;
    QToolTip::hideText();
    // Starting a running timer begins the delay again, so the tooltip waits until hover reports
    // have stopped for the full time.
    m_toolTipTimer.start(projectlist::kToolTipDelayMs);
}

void ProjectInfoIconView::slotToolTipTimerTimeout()
{
    if (viewport()->mapFromGlobal(QCursor::pos()) != m_hoverPos) {
        return; // the mouse moved on
    }
    const char* text = projectlist::cardToolTip(m_hoverRect, QSize(m_itemWidth, m_itemHeight), m_hoverPos,
                                                m_hoverNeedsDownload);
    // An empty text means that there is nothing to explain at this spot of the card.
    if (*text != '\0') {
        QToolTip::showText(QCursor::pos(), tr(text), nullptr, QRect(), projectlist::kToolTipShowMs);
    }
}

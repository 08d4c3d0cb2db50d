// The start page: window size, maximise and restore, the resize grip, the
// rounded mask, the tabs and the event filter.
#include "StartPageWidget.h"

#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlUsbToast.h"
#include "ProjectInfoModel.h"
#include "ProjectInfoTableView.h"
#include "QMenuWidget.h"
#include "StartPageServices.h"
#include "SwitchButton.h"
#include "WidgetTitleBar.h"

#include <QBitmap>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QUrl>

namespace {

const QString kTileHoverStyle = QStringLiteral("QWidget {background-color: #333333; border-radius: 12px;} ");
const QString kTileNormalStyle = QStringLiteral("QWidget {background-color: #292929; border-radius: 12px;}");

bool isLeftRelease(QEvent* event)
{
    return event->type() == QEvent::MouseButtonRelease &&
           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

void StartPageWidget::centerOnScreen()
{
    // Uses the screen under the window's top-left corner; a corner that lies on no screen falls
    // back to the primary one.
    QScreen* screen = QGuiApplication::screenAt(pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // The area may start away from zero: on a second screen beginning at x 1920 the offset is
    // counted from 1920.
    move(area.left() + startpage::centredOffset(area.width(), width()),
         area.top() + startpage::centredOffset(area.height(), height()));
}

void StartPageWidget::positionUsbToast()
{
    if (m_usbToast == nullptr) {
        return;
    }
    // Sized first, because the position depends on it: in a 1000 by 700 window a 300 by 40 toast
    // lands at 350, 636.
    m_usbToast->adjustSize();
    m_usbToast->move((width() - m_usbToast->width()) / 2, height() - m_usbToast->height() - 24);
    m_usbToast->raise();
}

void StartPageWidget::slotScreenClose()
{
    close();
}

// fullScreen matters only when the window is both maximised and full screen. Any other state but
// normal goes back to normal, and a normal window is maximised.
void StartPageWidget::slotScreenMaxOrNormal(bool fullScreen)
{
    const Qt::WindowStates state = windowState();
    if ((state & Qt::WindowMaximized) && (state & Qt::WindowFullScreen)) {
        if (fullScreen) {
            showFullScreen();
        } else {
            // Back to a normal window of the smallest size; the minimum size
            // stays what it was, so later resizes keep to it.
            const QSize maximum = maximumSize();
            setWindowState(Qt::WindowNoState);
            // setFixedSize makes minimum and maximum equal, so the two calls below must open the
            // range again, or the window could no longer be resized.
            setFixedSize(startpage::restoredSize());
            centerOnScreen();
            setMinimumSize(startpage::kMinimumWidth, startpage::kMinimumHeight);
            setMaximumSize(maximum);
        }
    } else if (state != Qt::WindowNoState) {
        showNormal();
    } else {
        showMaximized();
    }
    NaloScanConfig::setStartPageMaximun(windowState() & Qt::WindowMaximized);
}

void StartPageWidget::slotScreenHide()
{
    if (windowState() != Qt::WindowMinimized) {
        showMinimized();
    }
}

void StartPageWidget::showTab(startpage::Tab tab)
{
    // Only a stored version below 3 is raised and takes the tip away; with 3 or more stored, both
    // steps are skipped.
    if (tab == startpage::Tab::Learn && NaloScanConfig::getLearnVersion(0) < 3) {
        NaloScanConfig::setLearnVersion(3);
        m_learnNewTip->hide();
    }
    m_homeIconBtn->setChoose(tab == startpage::Tab::Home);
    m_homelearnBtn->setChoose(tab == startpage::Tab::Learn);
    m_contactIconBtn->setChoose(tab == startpage::Tab::Contact);

    const startpage::TabView view = startpage::tabView(tab);
    // Has to come before syncAllCheckState below, which can show the bar again; hiding it later
    // would undo that.
    if (view.hideDeleteBar) {
        m_deleteBar->hide();
    }
    // Hide first, then show, so the content never holds two pages at once.
    for (QWidget* w : {m_devicePanel, m_newProjectTile, m_projectsPanel}) {
        if (!view.homeContent) {
            w->hide();
        }
    }
    if (!view.learnPage) {
        m_learnPage->hide();
    }
    if (!view.supportPage) {
        m_supportPage->hide();
    }
    if (view.homeContent) {
        for (QWidget* w : {m_devicePanel, m_newProjectTile, m_projectsPanel}) {
            w->show();
        }
        // Rows still checked bring the delete bar back.
        syncAllCheckState();
        // Called after the panels are shown, since it tests whether the device panel is visible.
        recordScanPromptShown();
    }
    if (view.learnPage && !m_learnPage->isVisible()) {
        m_learnPage->show();
    }
    if (view.supportPage && !m_supportPage->isVisible()) {
        m_supportPage->show();
    }
}

void StartPageWidget::recordScanPromptShown()
{
    // isVisible is false while the window itself is hidden, so preparing the home tab behind a
    // hidden window records nothing. The list test keeps the entry from being added twice.
    if (m_scanPromptArmed && m_devicePanel->isVisible() &&
        !NaloScanConfig::isInGuideList(QStringLiteral("promptScan"))) {
        NaloScanConfig::addToGuideList(QStringLiteral("promptScan"));
    }
}

void StartPageWidget::slotReturnStartHome(bool reload)
{
    if (reload) {
        // The model reloads first, since the empty state comes from its row count.
        m_model->initPrjData();
        updateProjectCount();
        setEmptyState(m_model->rowCount() <= 0);
        repaintProjects();
    }
    NaloUtil::clearUnderMouse(this);
    show();
    m_services->hideMainWindow();
    m_services->disableReturnHomeAction();
}

bool StartPageWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_guideBox && isLeftRelease(event)) {
        // The online video tutorials: the configured address, taken only as
        // an https link.
        const QUrl url(NaloScanConfig::getCourseUrl(QString()), QUrl::StrictMode);
        // A refused address, such as a plain http one, opens nothing, yet the release is still
        // consumed.
        if (url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty()) {
            QDesktopServices::openUrl(url);
        }
        return true;
    }
    // The device panel acts as a tile only while Connected; in other states its hover and clicks
    // go straight on to the base class.
    const bool devicePanel = watched == m_devicePanel && m_panelState == startpage::Connected;
    if (devicePanel || watched == m_newProjectTile) {
        auto* tile = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::HoverEnter:
            tile->setStyleSheet(kTileHoverStyle);
            break;
        case QEvent::HoverLeave:
        // A tile hidden under the pointer may get no HoverLeave and would come back highlighted.
        case QEvent::Hide:
            tile->setStyleSheet(kTileNormalStyle);
            break;
        case QEvent::MouseButtonRelease:
            if (isLeftRelease(event)) {
                slotNewScanBtnClicked();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == m_projectMenu && event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        // Actions and rows are matched by index, so both lists must keep the same length and
        // order. Each row is told to enter or leave on every move, which clears the one the
        // pointer has just left.
        for (int i = 0; i < m_projectMenuActions.size(); ++i) {
            if (m_projectMenu->actionGeometry(m_projectMenuActions.at(i)).contains(pos)) {
                m_projectMenuRows.at(i)->enterHover();
            } else {
                m_projectMenuRows.at(i)->leaveHover();
            }
        }
    }
    return BaseWidget::eventFilter(watched, event);
}

void StartPageWidget::mousePressEvent(QMouseEvent* event)
{
    if (startpage::inResizeGrip(event->pos().x(), event->pos().y(), size())) {
        // Turns moves into resizing until mouseReleaseEvent clears it.
        m_resizing = true;
    }
    BaseWidget::mousePressEvent(event);
}

void StartPageWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    // No upper limit is tested, so a drag that runs past the corner keeps the diagonal cursor: x
    // 1010 in a window 1000 wide still counts.
    const bool beyondGrip = m_resizing && p.x() > width() - startpage::kResizeGrip &&
                            p.y() > height() - startpage::kResizeGrip;
    setCursor(startpage::inResizeGrip(p.x(), p.y(), size()) || beyondGrip ? Qt::SizeFDiagCursor
                                                                          : Qt::ArrowCursor);
    // Positions count from the window's top-left corner, which stays put, so the pointer gives the
    // new size directly: at 900, 600 it asks for 900 by 600.
    if (m_resizing) {
        // The minimum size bounds the new size.
        resize(p.x(), p.y());
    }
    BaseWidget::mouseMoveEvent(event);
}

void StartPageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizing = false;
    BaseWidget::mouseReleaseEvent(event);
}

void StartPageWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass with its own paintEvent has to draw PE_Widget itself, or its style sheet
    // background does not appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();

    QBitmap mask(size());
    // White bits are cut away and black ones stay visible, so the black rectangle below leaves a
    // window with 4 pixel corners. When maximised the bitmap stays white; that gives an empty
    // region, which Qt takes as no mask, and the whole window shows.
    mask.fill(Qt::white);
    if (!(windowState() & Qt::WindowMaximized)) {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        maskPainter.setPen(Qt::NoPen);
        maskPainter.setBrush(Qt::black);
        maskPainter.drawRoundedRect(mask.rect(), 4, 4, Qt::AbsoluteSize);
    }
    setMask(mask);
    QWidget::paintEvent(event);
}

void StartPageWidget::resizeEvent(QResizeEvent* event)
{
    if (m_deleteBar != nullptr && m_deleteBar->isVisible()) {
        updateDeleteBar();
    }
    // Sizes taken while maximised or full screen are not stored, so they cannot replace the normal
    // window size.
    if (windowState() == Qt::WindowNoState) {
        NaloScanConfig::setStartPageSize(size());
    }
    positionUsbToast();
    BaseWidget::resizeEvent(event);
}

void StartPageWidget::showEvent(QShowEvent* event)
{
    // The flag may be left over from a page hidden while the pointer was on the panel, which would
    // then look hovered.
    if (m_devicePanel != nullptr) {
        m_devicePanel->setAttribute(Qt::WA_UnderMouse, false);
    }
    if (m_tableView != nullptr) {
        m_tableView->sortBySortIndicator();
        // A project made in the main window since may still lack its scan.
        m_model->refreshUnscanned();
        refreshProjectsHeader();
    }
    BaseWidget::showEvent(event);
}

void StartPageWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    BaseWidget::changeEvent(event);
}

void StartPageWidget::closeEvent(QCloseEvent* event)
{
    BaseWidget::closeEvent(event);
}

void StartPageWidget::hideEvent(QHideEvent* event)
{
    BaseWidget::hideEvent(event);
}

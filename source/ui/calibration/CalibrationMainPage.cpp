/*
 * Builds the calibration window around a run model and a flow controller, and moves it between its
 * pages. The constructor makes the model first, because the camera manager and the scanner's flow
 * controller are made from it; initUi later adds the title bar and the pages. switchPage turns a
 * page id into a stack index, and CalibPageStack leaves the old page before it enters the new one.
 * Two flags tie the ways out together: closing tells the window's own close from an outside one,
 * and handOverReleased lets the camera release run once.
 */
#include "CalibrationMainPage.h"

#include "CalibPageRules.h"
#include "CalibScanQRPage.h"
#include "CalibScannerPageCalib.h"
#include "CalibScannerPageEnd.h"
#include "CalibScannerProxy.h"
#include "CalibStepGuides.h"
#include "CalibTrackerProxy.h"
#include "CalibWidgetStyle.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationPageBase.h"
#include "CalibrationScannerModel.h"

#include "AppContext.h"
#include "CalibMarkConfig.h"
#include "CameraManager.h"
#include "KxSim.h"
#include "LogRecord.h"
#include "WidgetTitleBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initCalibWindowResources()
{
    Q_INIT_RESOURCE(calibwindow);
    Q_INIT_RESOURCE(calib);
}

namespace calibui {

void ensureResources()
{
    static std::once_flag once;
    // A thread that arrives while another one is registering waits in call_once, so it cannot look
    // up a resource path too early.
    std::call_once(once, initCalibWindowResources);
}

QString windowStyleSheet()
{
    // Built on the first call and kept, so the five sheets are read once per process. In Qt the
    // later of two equally specific rules wins, so the order of the names counts. The name
    // calibtips, for instance, is read from :/calibwindow/calibtips.qss.
    static const QString sheet = [] {
        ensureResources();
        QString text;
        for (const char* name : {"calibwindow", "calibcapture", "calibdialogs", "calibtips", "calibwizard"})
            text += calibwidgets::resourceText(QStringLiteral(":/calibwindow/%1.qss").arg(QLatin1String(name)));
        return text;
    }();
    return sheet;
}

} // namespace calibui

namespace {

constexpr int kWindowWidth = 1200;
constexpr int kWindowHeight = 800;
constexpr int kTitleBarHeight = 36;

// Tells a simulated scanner what the page asks of the user, so that its
// simulated user can follow (a real scanner is not known there and takes
// no notice). Safe on any thread.
void guideSimulatedHand(const kx::sim::GuidedPose& pose)
{
    CameraManager* camera = appctx::cameraManager();
    const std::string serial = camera ? camera->getConnectedSerial(0) : std::string();
    // Without a camera manager the serial is empty and the pose is dropped.
    if (!serial.empty()) {
        kx::sim::setGuidedPose(serial, pose);
    }
}

} // namespace

int CalibPageStack::addPage(QWidget* widget)
{
    if (!layout || !widget) {
        return -1;
    }
    const int index = layout->indexOf(widget);
    return index >= 0 ? index : layout->addWidget(widget);
}

void CalibPageStack::setCurrentIndex(int index)
{
    if (!layout || index == currentIndex) {
        return;
    }
    // The new index is stored before a page is called, so a page that asks for the same switch
    // from its leavePage ends at the check above.
    const int previous = currentIndex;
    currentIndex = index;
    auto* oldPage = qobject_cast<CalibrationPageBase*>(layout->currentWidget());
    auto* newPage = index >= 0 ? qobject_cast<CalibrationPageBase*>(layout->widget(index)) : nullptr;
    // QStackedLayout makes the first widget added to it current by itself, so at first the layout
    // holds a page that was not entered. Testing the previous index keeps leavePage from running
    // on it.
    if (oldPage && previous >= 0) {
        oldPage->leavePage();
    }
    if (newPage) {
        layout->setCurrentIndex(index);
        newPage->enterPage();
    }
}

CalibrationMainPage::CalibrationMainPage(bool trackerCalibration, QWidget* startPageWidget, QWidget* parent)
    : BaseWidget(parent)
    , startPage(startPageWidget)
{
    calibui::ensureResources();
    calibwidgets::ensureResources();
    model = std::make_shared<CalibrationScannerModel>();
    CalibrationCameraMgr::createInstance(model.get(), nullptr);
    if (trackerCalibration) {
        proxy = new CalibTrackerProxy(this, trackerModel, this);
    } else {
        proxy = new CalibScannerProxy(this, model.get(), this);
    }
    // The pose each step asks for; read at once, the configuration is the
    // model's.
    connect(
        model.get(), &CalibrationScannerModel::sigStepStart, this,
        [](nl::CalibType, int, const nl::CalibMarkConfig* config) {
            // The direct connection runs this in the emitting thread, so it touches no widget. A
            // step without a configuration leaves the last pose in force.
            if (!config) {
                return;
            }
            kx::sim::GuidedPose pose;
            pose.kind = kx::sim::GuidedPose::Kind::Step;
            pose.height = config->height;
            pose.angleLR = config->angleLR;
            pose.angleFB = config->angleFB;
            pose.mark = {{config->markLeft[0], config->markLeft[1], config->markLeft[2], config->markLeft[3]}};
            guideSimulatedHand(pose);
        },
        Qt::DirectConnection);
    fillCalibStepGuides(calibStepGuides());
    // The mask has to exist from construction on: buildLayout, showMask and hideMask use it
    // without a test.
    createMaskLabel();
    setWindowState(Qt::WindowNoState);
    setWindowTitle(QStringLiteral("Nalo Scan 5 Tovani-Calibration"));
    // The window's own rules come last, so they win over equally specific rules of the two shared
    // sheets.
    setStyleSheet(calibwidgets::styleSheet() + calibpages::styleSheet() + calibui::windowStyleSheet());
    NL_INFO << "[calibration] window for a " << (trackerCalibration ? "tracker" : "scanner") << " calibration";
}

CalibrationMainPage::~CalibrationMainPage()
{
    // The flow controller, the pages and the dialogs hold plain pointers to
    // the run model and the window: they go first, while both are whole.
    pageStack.reset();
    pageIds.clear();
    delete proxy;
    proxy = nullptr;
    // The list is read anew in each round, because deleting one child can take others out of it.
    while (!children().isEmpty()) {
        delete children().constFirst();
    }
    // The children these pointers named are gone; page and resizeEvent test them for null.
    stackedLayout = nullptr;
    titleBar = nullptr;
    mask = nullptr;
    // A window deleted without a close: the camera layer must not hand
    // frames to the model that goes now.
    releaseFrameHandOver();
    // Only the manager bound to this window's model goes with it.
    if (CalibrationCameraMgr* manager = CalibrationCameraMgr::instance()) {
        if (model->calibrationDevice() == manager) {
            CalibrationCameraMgr::destroyInstance();
        }
    }
    fpsCheck.stop();
    model.reset();
    NL_INFO << "~CalibrationMainPage end";
}

CalibrationMainPage* CalibrationMainPage::openWindow(bool trackerCalibration, QWidget* startPageWidget)
{
    auto* window = new CalibrationMainPage(trackerCalibration, startPageWidget, nullptr);
    window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The entry can end the run at once. If the window is deleted meanwhile, the QPointer turns
    // null and the caller gets no dangling pointer.
    QPointer<CalibrationMainPage> guard(window);
    window->enterCalibration();
    return guard.data();
}

void CalibrationMainPage::enterCalibration()
{
    proxy->enterCalibration();
}

void CalibrationMainPage::leaveCalibration()
{
    proxy->exitCalibration();
}

void CalibrationMainPage::initUi()
{
    // The title bar is made by buildLayout, so the connections come second.
    buildLayout();
    connectTitleBar();
}

void CalibrationMainPage::buildLayout()
{
    // Changing the window flags hides a visible widget, so the window needs a show after this.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(kWindowWidth, kWindowHeight);
    setObjectName(QStringLiteral("calibMainWidget"));
    // The style rules select the window by this name: apply them again.
    style()->unpolish(this);
    style()->polish(this);

    auto* column = qobject_cast<QVBoxLayout*>(layout());
    if (!column) {
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    if (!titleBar) {
        titleBar = new WidgetTitleBar(this, true, false);
        titleBar->setObjectName(QStringLiteral("calibTitleBar"));
        // Its ground comes from the style rules (the bar itself is made
        // translucent, which would skip it).
        titleBar->setAttribute(Qt::WA_NoSystemBackground, false);
        titleBar->setAttribute(Qt::WA_StyledBackground, true);
        titleBar->setFixedHeight(kTitleBarHeight);
        titleBar->setTitle(QStringLiteral("Nalo Scan 5 Tovani-Calibration"));
        titleBar->setHideBtnHidden(true);
        column->addWidget(titleBar);
    }
    if (!stackedLayout) {
        stackedLayout = new QStackedLayout;
        column->addLayout(stackedLayout);
        CalibrationPageBase* capturePage = createPage(PageCalib);
        CalibrationPageBase* endPage = createPage(PageEnd);
        CalibrationPageBase* boardPage = createPage(PageBoardQr);
        pageStack.layout = stackedLayout;
        // The stack is empty here, so the order of these calls gives the indexes: id 8 becomes 0,
        // id 7 becomes 1 and id 9 becomes 2. PageNone maps to -1, which leaves the current page
        // and enters none.
        pageIds[PageNone] = -1;
        pageIds[PageBoardQr] = pageStack.addPage(boardPage);
        pageIds[PageCalib] = pageStack.addPage(capturePage);
        pageIds[PageEnd] = pageStack.addPage(endPage);
    }
    // The mask stays above the pages.
    mask->raise();
    moveToScreenCenter();
}

CalibrationPageBase* CalibrationMainPage::createPage(int pageId)
{
    switch (pageId) {
    case PageCalib:
        return new CalibScannerPageCalib(model.get(), this, this);
    case PageEnd:
        return new CalibScannerPageEnd(model.get(), this, this);
    case PageBoardQr:
        return new CalibScanQRPage(model.get(), this, this);
    default:
        // addPage turns a null page into -1, so switching to such an id acts like PageNone.
        return nullptr;
    }
}

void CalibrationMainPage::connectTitleBar()
{
    // initUi runs once; a second call must not double the connections.
    connect(titleBar, &WidgetTitleBar::sigClose, this, &CalibrationMainPage::slotScreenClose, Qt::UniqueConnection);
    connect(titleBar, &WidgetTitleBar::sigMaxOrNormal, this, &CalibrationMainPage::slotScreenMaxOrNormal,
            Qt::UniqueConnection);
    connect(titleBar, &WidgetTitleBar::sigHide, this, &CalibrationMainPage::slotScreenHide, Qt::UniqueConnection);
}

void CalibrationMainPage::moveToScreenCenter()
{
    // Centres the window on the screen that holds its corner, or on the primary one when the
    // corner is off every screen. A free area of 1920 by 1040 at the origin puts a 1200 by 800
    // window at 360, 120.
    QScreen* screen = QGuiApplication::screenAt(pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void CalibrationMainPage::createMaskLabel()
{
    mask = new QLabel(this);
    mask->setObjectName(QStringLiteral("calibMaskLabel"));
    mask->move(0, 0);
    mask->resize(size());
    mask->hide();
}

void CalibrationMainPage::switchPage(int pageId)
{
    const auto it = pageIds.find(pageId);
    // Before initUi the map is empty and each id ends here; afterwards id 1 still does.
    if (it == pageIds.end()) {
        return;
    }
    pageStack.setCurrentIndex(it->second);
    // The pose is sent even when the board page was current already and setCurrentIndex did
    // nothing.
    if (pageId == PageBoardQr) {
        // The board page asks for the board's QR code in the colour view.
        kx::sim::GuidedPose pose;
        pose.kind = kx::sim::GuidedPose::Kind::Qr;
        guideSimulatedHand(pose);
    }
}

int CalibrationMainPage::currentPageId() const
{
    // The map is walked in rising id order, so index -1 reads as PageNone even if another id also
    // maps to -1.
    for (const auto& entry : pageIds) {
        if (entry.second == pageStack.currentIndex) {
            return entry.first;
        }
    }
    return PageNone;
}

CalibrationPageBase* CalibrationMainPage::page(int pageId) const
{
    const auto it = pageIds.find(pageId);
    if (it == pageIds.end() || it->second < 0 || !stackedLayout) {
        return nullptr;
    }
    return qobject_cast<CalibrationPageBase*>(stackedLayout->widget(it->second));
}

void CalibrationMainPage::showMask()
{
    // A hidden mask does not follow the window's size, so place and size are set afresh before it
    // shows.
    mask->move(0, 0);
    mask->resize(size());
    mask->raise();
    mask->show();
}

void CalibrationMainPage::hideMask()
{
    mask->hide();
}

QWidget* CalibrationMainPage::maskLabel() const
{
    return mask;
}

void CalibrationMainPage::exitToStartPage()
{
    // The current page is left while the window is still whole, so it can disconnect and close its
    // dialogs. The flag must be set before close, or closeEvent would refuse and ask the flow
    // controller.
    switchPage(PageNone);
    closing = true;
    // Copied to the stack because the window, and its member with it, may be gone after close. The
    // start page may be deleted too, hence a QPointer.
    QPointer<QWidget> shownAgain = startPage;
    close();
    if (shownAgain) {
        shownAgain->show();
    }
}

void CalibrationMainPage::startFpsCheck()
{
    fpsCheck.start();
}

void CalibrationMainPage::stopFpsCheck()
{
    fpsCheck.stop();
}

QWidget* CalibrationMainPage::startPageWidget() const
{
    return startPage.data();
}

void CalibrationMainPage::slotScreenMaxOrNormal()
{
    if (windowState() & Qt::WindowMaximized) {
        showNormal();
        return;
    }
    show();
    setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    showMaximized();
}

void CalibrationMainPage::slotScreenHide()
{
    if (windowState() != Qt::WindowMinimized) {
        setWindowState(Qt::WindowMinimized);
    }
}

void CalibrationMainPage::slotScreenClose()
{
    proxy->confirmExit();
}

void CalibrationMainPage::closeEvent(QCloseEvent* event)
{
    if (!closing) {
        // Not our own close (the window manager's, a shortcut): the flow
        // controller decides, after this event has been answered.
        event->ignore();
        NL_INFO << "[calibration] close requested from outside: asking";
        // The window is the context object, so the queued call is dropped if the window is deleted
        // first.
        QMetaObject::invokeMethod(
            this, [this] { proxy->confirmExit(); }, Qt::QueuedConnection);
        return;
    }
    releaseFrameHandOver();
    BaseWidget::closeEvent(event);
}

void CalibrationMainPage::releaseFrameHandOver()
{
    // The close and the destructor both come here. A call before the model is initialised leaves
    // the flag unset, so a later one can still do the work.
    if (handOverReleased || !model || !model->isInitialised()) {
        return;
    }
    handOverReleased = true;
    if (CameraManager* camera = appctx::cameraManager()) {
        // The receiver goes first, so a frame that arrives before the stream pauses is not handed
        // to the model.
        camera->setCalibFrameReceiver(nullptr);
        camera->pauseStream(false, 0);
    }
}

void CalibrationMainPage::resizeEvent(QResizeEvent* event)
{
    BaseWidget::resizeEvent(event);
    if (mask && mask->isVisible()) {
        mask->resize(size());
    }
}

/*
 * Builds the main window around the work frame and keeps the panels and overlays in place while it
 * lives. The constructor stores the services, registers the window for outside lookups and runs
 * initUi, which makes the frame first because the docks parent their panels to it. Commands are
 * found by number through action(id), whose result is tested for null here, and each dock
 * registers its toggle action there. Afterwards, resizes of the frame reach the positioning
 * methods through eventFilter, and arrow keys are routed by work mode and scan state. Closing asks
 * about the project before anything is torn down.
 */
#include "NlMainWindow.h"

#include "FramesTipWidget.h"

#include "AppContext.h"

#include "ASGLWidgetContainer.h"
#include "AlignmentPanel.h"
#include "BatchDialogProcessor.h"
#include "DepthCameraView.h"
#include "DistanceStatusDisplayWidget.h"
#include "LogRecord.h"
#include "MainActionTable.h"
#include "NaloRenderer.h"
#include "ModelInfoTableView.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NlApplication.h"
#include "NlDefaultButton.h"
#include "NlDockWidget.h"
#include "NlEditPanel.h"
#include "NlStatusBar.h"
#include "NlUsbToast.h"
#include "NoticePlacement.h"
#include "OperationTipsWidget.h"
#include "ProjectPanel.h"
#include "RgbCameraView.h"
#include "ScanPanel.h"
#include "ScanSimplePanel.h"
#include "ScanManager.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtDebug>
#include <algorithm>

namespace {
// Set by the constructor and cleared by the destructor; it does not own the window.
NlMainWindow* g_instance = nullptr;
} // namespace

// Without an NlApplication the result stays empty: null pointers and unset functions, which the
// accessors below turn into null results. The camera and scan managers are read once here, while
// the project managers and the scan type are asked of the application on each call, so a later
// switch of project is seen. The lambdas hold a plain pointer, so the application object must
// outlive the services.
NlMainWindowServices NlMainWindowServices::fromApplication()
{
    NlMainWindowServices services;
    auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return services;
    }
    services.cameraManager = app->cameraManager();
    services.scanManager = app->scanManager();
    services.scanManagerWeak = app->scanManagerWeak();
    services.currentProjectManager = [app] { return app->currentProjectManager(); };
    services.workProjectManager = [app] { return app->workProjectManager(); };
    services.globalMarkerProjectManager = [app] { return app->globalMarkerProjectManager(); };
    services.scanType = [app] { return app->scanType(); };
    services.setScanType = [app](int type) { app->setScanType(type); };
    return services;
}

NlMainWindow::NlMainWindow(QWidget* parent) : NlMainWindow(NlMainWindowServices::fromApplication(), parent) {}

NlMainWindow::NlMainWindow(NlMainWindowServices services, QWidget* parent)
    : NlMainWindowBase(parent)
    , m_services(std::move(services))
{
    // The instance, the application context and the container host are set before initUi, so
    // widgets made there can already reach the window and its actions.
    g_instance = this;
    setObjectName(QStringLiteral("NlMainWindow"));
    // Dialog parents, toasts and the views' menus find the window and its
    // actions through the application context.
    appctx::setMainWindow(this, [this](int id) { return action(id); });
    // The views' context menus and light control ask the window.
    ASGLWidgetContainer::setHost(this);
    initUi();
}

NlMainWindow::~NlMainWindow()
{
    NL_DEBUG << "~NlMainWindow";
    appctx::clearMainWindow(this);
    // With a second window made later, g_instance points to that one; destroying the older window
    // then leaves the newer one's registration and host alone.
    if (g_instance == this) {
        g_instance = nullptr;
        ASGLWidgetContainer::setHost(nullptr);
    }
    NL_DEBUG << "~NlMainWindow end";
}

NlMainWindow* NlMainWindow::instance()
{
    return g_instance;
}

int NlMainWindow::currentActionId() const
{
    const int id = lastFunctionId();
    const bool edit = id >= nlaction::ACTION_FUNC_QUICK_EDIT && id <= nlaction::ACTION_FUNC_TEXTURE;
    // The condition groups as (edit || global markers) ? id : -1, so an id outside the edit range
    // and different from the marker library gives -1, as does having no last function.
    return edit || id == nlaction::ACTION_FUNC_GLOBAL_MARKERS ? id : -1;
}

// The order matters: the frame exists before the docks that use it as parent, and the event filter
// goes on after all parts are made, so eventFilter does not run on a half-built window. The last
// three calls bring the finished window to its resting state: no work mode, views hidden, no
// selection running.
void NlMainWindow::initUi()
{
    initScanActions();
    setMinimumSize(1370, 760);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setContextMenuPolicy(Qt::NoContextMenu);

    NaloFrameServices frameServices;
    frameServices.host = this;
    m_frame = new NaloFrame(this, frameServices);
    setCentralWidget(m_frame);

    initMenuBar();
    initToolBars();
    initDocks();
    initStatusBar();
    initOverlayWidgets();
    initArrowKeyActions();
    initConnections();
    m_frame->installEventFilter(this);

    // setChecked emits toggled but not triggered, so a handler connected to triggered does not run
    // for these two defaults.
    if (QAction* a = action(nlaction::ACTION_PENETRATE_SELECT)) {
        a->setChecked(true);
    }
    if (QAction* a = action(nlaction::ACTION_SELECT_PENETRATE)) {
        a->setChecked(true);
    }
    switchWorkMode(NaloFrame::WORK_MODE_NONE);
    hideAllWnd();
    slotSelectEnd();
}

void NlMainWindow::initToolBars()
{
    // The settings action first on the system bar, then a separator, then
    // the window buttons.
    const QList<QAction*> systemActions = m_systemBar->actions();
    // On an empty bar first is null, and inserting before null appends. Otherwise the separator
    // goes ahead of the old first action and the settings ahead of the separator, giving settings,
    // separator, window buttons.
    QAction* first = systemActions.isEmpty() ? nullptr : systemActions.first();
    QAction* separator = m_systemBar->insertSeparator(first);
    if (QAction* settings = action(nlaction::ACTION_FILE_SETTINGS)) {
        m_systemBar->insertAction(separator, settings);
    }
    initRightToolBar();
    initFunctionBar();

    // The scanning-distance gauge and its toggle action.
    m_distanceStatus = new DistanceStatusDisplayWidget(this);
    m_distanceStatus->setFixedWidth(120);
    m_distanceStatus->hide();
    auto* gauge = new QAction(this);
    gauge->setCheckable(true);
    registerAction(nlaction::ACTION_TOGGLEVIEW_DISTANCESTATUS, gauge);
    // The guarded pointer turns null when the gauge is destroyed, so the action can outlive it and
    // still be triggered.
    QPointer<DistanceStatusDisplayWidget> status = m_distanceStatus;
    // The gauge follows triggered, which comes from a click or trigger(); a plain setChecked
    // changes the tick and leaves the gauge as it was.
    connect(gauge, &QAction::triggered, gauge, [status](bool on) {
        if (status) {
            status->setVisible(on);
        }
    }, Qt::DirectConnection);
    positionDistanceStatus();
}

// ---- docks

QAction* NlMainWindow::addLeftDockPanel(QWidget* panel, int id)
{
    // The dock's own toggle action is what gets registered, so showing or hiding the panel through
    // action(id) and the dock's visible state stay in step.
    auto* dock = new NlDockWidget(panel, NlDockWidget::Left, this);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    registerAction(id, dock->toggleViewAction());
    return dock->toggleViewAction();
}

QAction* NlMainWindow::addRightDockPanel(QWidget* panel, int id)
{
    auto* dock = new NlDockWidget(panel, NlDockWidget::Right, this);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    qDebug() << "dock parent: " << dock->parent();
    registerAction(id, dock->toggleViewAction());
    return dock->toggleViewAction();
}

// Same steps as addRightDockPanel, but the dock is a ScanSimplePanel wrapped around the panel.
QAction* NlMainWindow::addScanDockPanel(QWidget* panel, int id)
{
    auto* dock = new ScanSimplePanel(panel, NlDockWidget::Right, this);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    qDebug() << "dock parent: " << dock->parent();
    registerAction(id, dock->toggleViewAction());
    return dock->toggleViewAction();
}

QAction* NlMainWindow::addDockPanel(Qt::DockWidgetArea area, QWidget* panel, int id)
{
    auto* dock = new QDockWidget(this);
    // An empty widget as title bar removes the native one, and with it the dock's caption and its
    // close and float buttons.
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(panel);
    addDockWidget(area, dock);
    registerAction(id, dock->toggleViewAction());
    return dock->toggleViewAction();
}

// Wraps each panel in a dock and registers its toggle. The project panel comes first because the
// model table connected at the end belongs to it, and that connection also needs the scan panel.
void NlMainWindow::initDocks()
{
    m_projectPanel = new ProjectPanel(m_frame);
    m_projectPanel->setObjectName(QStringLiteral("ProjectPanel"));
    m_projectPanel->setFixedWidth(320);
    addLeftDockPanel(m_projectPanel, nlaction::ACTION_TOGGLEVIEW_PROJECT_PANEL);

    m_scanPanel = new ScanPanel(m_frame, m_services.scanManagerWeak, [this](int id) { return action(id); });
    m_scanPanel->setFixedWidth(320);
    addScanDockPanel(m_scanPanel, nlaction::ACTION_TOGGLEVIEW_SCAN_PANEL);

    // The table is looked up when the batch processor asks for it, not now, so the lambda copes
    // with a project panel that is not there.
    m_editPanel = new NlEditPanel(m_frame, this, [this](int id) { return action(id); },
                                  batchProcessorFactory(m_frame, [this]() -> ModelInfoTableView* {
                                      return m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr;
                                  }));
    m_editPanel->setFixedWidth(320);
    addRightDockPanel(m_editPanel, nlaction::ACTION_TOGGLEVIEW_EDIT_PANEL);

    m_alignmentPanel = new AlignmentPanel(m_frame);
    m_alignmentPanel->setFixedWidth(320);
    m_alignmentPanel->setObjectName(QStringLiteral("alignmentPanel"));
    addDockPanel(Qt::RightDockWidgetArea, m_alignmentPanel, nlaction::ACTION_TOGGLEVIEW_ALIGN_PANEL);

    m_cameraViewHolder = new QWidget(m_frame);
    m_cameraViewHolder->setObjectName(QStringLiteral("CameraViewHolder"));
    auto* layout = new QVBoxLayout(m_cameraViewHolder);
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_depthCameraView = new DepthCameraView(m_services.scanManager, 160, 270);
    m_rgbCameraView = new RgbCameraView(m_services.cameraManager, 160, 270);
    // Starting widths; resizeCameraViews replaces them once the window is shown or the frame is
    // resized.
    m_depthCameraView->setFixedWidth(200);
    m_rgbCameraView->setFixedWidth(200);
    layout->addWidget(m_depthCameraView);
    layout->addWidget(m_rgbCameraView);
    addLeftDockPanel(m_cameraViewHolder, nlaction::ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW);

    // The right dock area takes both right corners, so right-hand panels run the full height
    // beside anything docked at the top or bottom.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    if (ModelInfoTableView* table = m_projectPanel->modelInfoTableView()) {
        // This form of connect matches signal and slot by their text at run time: after a change
        // to either signature it still compiles, but the connection fails with only a logged
        // warning.
        connect(table, SIGNAL(sigDeleteAct(QString, std::shared_ptr<void>)), m_scanPanel,
                SLOT(slotDeleteAct(QString, std::shared_ptr<void>)));
    }
}

void NlMainWindow::initStatusBar()
{
    m_statusBar = new NlStatusBar(this);
    m_statusBar->setFixedHeight(40);
    m_statusBar->setIndentWidth(8);
    // "No usable scanner found", in the language of the moment.
    m_statusBar->setScanner(ScannerLinkState::Absent, 0);
    // Where scan data are processed, as the settings chose (0 CPU).
    m_statusBar->setAcceleration(NaloScanConfig::getLineCalculateMode1(0) != 0);
    setStatusBar(m_statusBar);
}

// ---- arrow keys

void NlMainWindow::initArrowKeyActions()
{
    // Each key becomes a window shortcut, so it works wherever the focus is in this window unless
    // the focused widget claims the key for itself. The key is captured by value because the loop
    // variable is gone when the action fires.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left}) {
        auto* a = new QAction(this);
        a->setShortcut(QKeySequence(key));
        addAction(a);
        connect(a, &QAction::triggered, this, [this, key] { onArrowKey(key); });
    }
}

// Without a scan manager the state reads as none, which makes scanIsLive false and keeps the arrow
// keys off the cameras.
int NlMainWindow::scanState() const
{
    return m_services.scanManager != nullptr ? m_services.scanManager->currentState() : ScanManager::kStateNone;
}

bool NlMainWindow::scanIsLive() const
{
    const int state = scanState();
    return state == ScanManager::kStatePreview || state == ScanManager::kStateScanning
           || state == ScanManager::kStatePause;
}

// During a live scan, up and down change the colour view's exposure and left and right the depth
// view's. In edit mode, up and down step through the frames, provided the renderer shows frames;
// left and right do nothing there.
void NlMainWindow::onArrowKey(int key)
{
    const int mode = m_frame != nullptr ? m_frame->workMode() : 0;
    // Up and right raise the value, down and left lower it.
    const int step = (key == Qt::Key_Up || key == Qt::Key_Right) ? 1 : -1;
    if (mode == NaloFrame::WORK_MODE_SCAN && scanIsLive()) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (m_rgbCameraView != nullptr) {
                m_rgbCameraView->adjustExposureByKey(step);
            }
        } else if (m_depthCameraView != nullptr) {
            m_depthCameraView->adjustExposureByKey(step);
        }
        return;
    }
    if (mode == NaloFrame::WORK_MODE_EDIT && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        NaloRenderer* renderer = currentRenderer();
        if (renderer != nullptr && renderer->modelDataType() == ModelData::Frames) {
            if (m_projectPanel != nullptr) {
                if (key == Qt::Key_Up) {
                    m_projectPanel->slotPreviousFrameTriggered();
                } else {
                    m_projectPanel->slotNextFrameTriggered();
                }
            }
        }
    }
}

// ---- layout of the overlays

void NlMainWindow::resizeCameraViews()
{
    QWidget* central = centralWidget();
    if (central == nullptr || m_depthCameraView == nullptr) {
        return;
    }
    // isVisibleTo the holder tells whether the colour view would show once its holder does. A
    // plain isVisible would be false while the dock or window is still hidden, as when showEvent
    // calls this.
    const bool colourShown = m_rgbCameraView != nullptr && m_rgbCameraView->isVisibleTo(m_cameraViewHolder);
    // Each view gets half the height, or 200 pixels more when the depth view is alone; the width
    // is 0.88 of that, capped at 312. A central height of 632 gives 315 high and 277 wide with
    // both views; alone, the depth view is 515 high, and 453 is cut to 312.
    int a = (central->height() - 2) / 2;
    if (!colourShown) {
        a += 200;
    }
    const int b = std::min(static_cast<int>(a * 0.88), 312);
    m_depthCameraView->setFixedSize(b, a);
    if (colourShown) {
        m_rgbCameraView->setFixedWidth(b);
    }
}

void NlMainWindow::positionViewOverlays()
{
    if (m_frame == nullptr) {
        return;
    }
    const QRect g = m_frame->geometry();
    if (m_modelColorWidget != nullptr) {
        // Puts the widget's right edge 124 pixels inside the view's: a view at x 320, 1000 wide,
        // with a widget 100 wide gives x 1096.
        m_modelColorWidget->move(g.x() + g.width() - m_modelColorWidget->width() - 124, g.y() + 48);
    }
    if (m_renderWidget != nullptr) {
        m_renderWidget->move(g.x() + g.width() - m_renderWidget->width() - 16, g.y() + 106);
    }
    if (m_fullViewButton != nullptr) {
        m_fullViewButton->move(g.x() + (g.width() - m_fullViewButton->width()) / 2, g.height() - 28);
    }
    // Bottom right of the view, clear of the operation tips at its top left.
    if (m_framesTip != nullptr) {
        // No g.x() or g.y() is added, since this position counts from the view's own corner rather
        // than the window's.
        m_framesTip->move(g.width() - m_framesTip->width() - 25, g.height() - m_framesTip->height() - 20);
    }
}

void NlMainWindow::positionClickScanTip()
{
    // A hidden tip is not placed, so it has to be shown before this is called.
    if (m_clickScanTip == nullptr || !m_clickScanTip->isVisible() || m_frame == nullptr) {
        return;
    }
    const QRect g = m_frame->geometry();
    // The size must be settled first, because the centring and the overlap test below both use it.
    m_clickScanTip->adjustSize();
    const QRect wanted(g.x() + g.width() / 2 - m_clickScanTip->width() / 2, g.y() + 40, m_clickScanTip->width(),
                       m_clickScanTip->height());
    // Below the key tips and guide pictures and the view's panels where the
    // view is too narrow to keep them apart.
    std::vector<QRect> taken;
    // The cast gives the list one element type; the braces would not compile with mixed pointer
    // types.
    for (const QWidget* overlay : {static_cast<QWidget*>(m_operationTips), m_modelColorWidget, m_renderWidget}) {
        if (overlay != nullptr && overlay->isVisible()) {
            // For the operation tips just the area covered by their children counts, so the empty
            // part of that container does not push the tip away. The rectangles are mapped to
            // window coordinates, the same ones wanted is in.
            const QRect content = overlay == m_operationTips ? overlay->childrenRect() : overlay->rect();
            taken.emplace_back(overlay->mapTo(this, content.topLeft()), content.size());
        }
    }
    m_clickScanTip->move(notices::placeClear(wanted, taken, false, 8, g).topLeft());
}

void NlMainWindow::positionProcessStatusTip()
{
    if (m_processStatusTipLabel == nullptr || !m_processStatusTipLabel->isVisible() || m_frame == nullptr) {
        return;
    }
    // The tip is not moved by itself: the whole stack of notices is laid out again, so they stay
    // clear of one another.
    layoutNotices();
}

void NlMainWindow::positionOperationTips()
{
    if (m_operationTips != nullptr && centralWidget() != nullptr) {
        m_operationTips->move(centralWidget()->frameGeometry().topLeft() + QPoint(16, 16));
    }
}

void NlMainWindow::positionDistanceStatus()
{
    QWidget* central = centralWidget();
    if (m_distanceStatus == nullptr || central == nullptr) {
        return;
    }
    // Keeps the gauge 28 pixels from the right edge and 120 below the top: a central width of 1000
    // and a gauge width of 120 give x 852. The height leaves out 190 pixels and stops at 0 for a
    // very low window.
    const QPoint at = central->mapTo(this, QPoint(central->width() - 28 - m_distanceStatus->width(), 120));
    m_distanceStatus->move(at);
    m_distanceStatus->setFixedHeight(std::max(central->height() - 190, 0));
}

void NlMainWindow::positionUsbToast()
{
    layoutNotices();
}

// Watches the frame, which is the central widget. Opening or closing a dock resizes the frame
// without resizing the window, so the overlays are placed from here and not from resizeEvent
// alone. The event is not swallowed here; the base class decides.
bool NlMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget()) {
        if (event->type() == QEvent::Resize) {
            resizeCameraViews();
            positionViewOverlays();
            positionClickScanTip();
            positionProcessStatusTip();
            positionOperationTips();
            positionDistanceStatus();
            positionUsbToast();
            positionSmoothPenWidget();
        } else if (event->type() == QEvent::ShortcutOverride) {
            // Qt sends this event to the focused widget before it looks for shortcuts, so Ctrl+A
            // selects all when the view has the focus. The modifiers must match exactly:
            // Ctrl+Shift+A is passed over.
            auto* key = static_cast<QKeyEvent*>(event);
            QAction* all = action(nlaction::ACTION_SELECT_ALL);
            if (all != nullptr && all->isEnabled() && key->key() == Qt::Key_A
                && key->modifiers() == Qt::ControlModifier) {
                all->trigger();
            }
        }
    }
    return NlMainWindowBase::eventFilter(watched, event);
}

void NlMainWindow::resizeEvent(QResizeEvent* event)
{
    // The base keeps the window's rounded mask in step with its size.
    NlMainWindowBase::resizeEvent(event);
    positionUsbToast();
}

void NlMainWindow::showEvent(QShowEvent* event)
{
    // Sent on every show event, not just the first, and before the base class has handled it.
    emit sigMainwindowShowed();
    resizeCameraViews();
    NlMainWindowBase::showEvent(event);
}

void NlMainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Texts set in code do not follow a new translator by themselves, so they are set again
        // here.
        retranslateUi();
    }
    NlMainWindowBase::changeEvent(event);
}

// ---- the process status tip

void NlMainWindow::showProcessStatusTip(const QString& text, int ms)
{
    // The label is made on first use and then reused; until then it is null, which
    // positionProcessStatusTip allows for.
    if (m_processStatusTipLabel == nullptr) {
        m_processStatusTipLabel = new QLabel(centralWidget());
        m_processStatusTipLabel->setObjectName(QStringLiteral("scanProcessStatusTipLabel"));
        m_processStatusTipLabel->setAlignment(Qt::AlignCenter);
        m_processStatusTipLabel->show();
    }
    const QFontMetrics metrics(m_processStatusTipLabel->font());
    // Sized to the text plus margins: a text 200 wide in a font 16 high gives a label of 250 by
    // 42.
    m_processStatusTipLabel->setFixedSize(metrics.boundingRect(text).width() + 50, metrics.height() + 26);
    m_processStatusTipLabel->setText(text);
    // Shown before it is placed, because positionProcessStatusTip returns at once for a hidden
    // label.
    m_processStatusTipLabel->show();
    m_processStatusTipLabel->raise();
    positionProcessStatusTip();
    if (m_processStatusTipTimer == nullptr) {
        m_processStatusTipTimer = new QTimer(this);
        m_processStatusTipTimer->setSingleShot(true);
        connect(m_processStatusTipTimer, &QTimer::timeout, this, [this] {
            m_processStatusTipLabel->hide();
            NL_INFO << "timer stop";
        });
    }
    NL_INFO << "timer start";
    // Starting a running timer restarts it, so a new tip gets its full time: with 3000 ms each, a
    // tip set one second after another disappears four seconds after the first.
    m_processStatusTipTimer->start(ms);
}

// ---- closing

void NlMainWindow::closeEvent(QCloseEvent* event)
{
    // A modified project is saved or dropped as the user answers the save
    // prompt; closing the prompt without an answer keeps the window open.
    qDebug() << "NlMainWindow::closeEvent";
    // The work frame draws no more from here: a running scan goes on handing
    // its views clouds, and every picture of them holds the GUI thread that
    // the save prompt's answer, the scan's end and the leaving of the scan
    // mode wait on. A prompt closed without an answer gives the drawing back.
    if (m_frame != nullptr) {
        m_frame->setUpdatesEnabled(false);
    }
    // Everything that cannot be taken back comes after this question, so a refused close leaves
    // the work mode, the view and the project as they were.
    if (!readyToCloseProject()) {
        if (m_frame != nullptr) {
            m_frame->setUpdatesEnabled(true);
        }
        finishEditing();
        event->ignore();
        return;
    }
    // The thumbnail is saved while the work mode and the main view are still in place; the steps
    // below leave the mode and clear the view. Without an open project there is nothing to save.
    if (NaloProjectManager* manager = currentProjectManager()) {
        if (manager->project() != nullptr) {
            manager->saveThumbnail();
        }
    }
    switchWorkMode(NaloFrame::WORK_MODE_NONE);
    if (m_frame != nullptr) {
        m_frame->clearMainView();
    }
    NlMainWindowBase::closeEvent(event);
    qDebug() << "qApp->exit()";
    // The window is not deleted on close, so the program is ended explicitly. exit only tells the
    // event loop to return, and this handler still finishes normally.
    QCoreApplication::exit(0);
}

// ---- services for the work frame, its views and renderers

NaloProjectManager* NlMainWindow::currentProjectManager() const
{
    // An unset service counts as no manager, so callers must be ready for null.
    return m_services.currentProjectManager ? m_services.currentProjectManager() : nullptr;
}

NaloProjectManager* NlMainWindow::globalMarkerProjectManager() const
{
    return m_services.globalMarkerProjectManager ? m_services.globalMarkerProjectManager() : nullptr;
}

IRendererHost* NlMainWindow::rendererHost() const
{
    // The interface method is const but has to hand out a host that can be changed, hence the
    // cast; dialogParent does the same.
    return const_cast<NlMainWindow*>(this);
}

QWidget* NlMainWindow::dialogParent() const
{
    return const_cast<NlMainWindow*>(this);
}

NaloRenderer* NlMainWindow::currentRenderer() const
{
    return m_frame != nullptr ? m_frame->currentRenderer() : nullptr;
}

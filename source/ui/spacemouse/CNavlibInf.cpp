/*
 * Connects the 3-D mouse to the main view. Enabling creates a navigator holding the accessor
 * table, then a session whose events are passed to that navigator, and finally exports two
 * main-window actions as commands. Disabling ends the session before the navigator it feeds. The
 * view, the actions, the notice and the device source can each be replaced by a function, and a
 * default is used while none is set. One flag keeps repeated reports of a lost device from
 * repeating the notice.
 */
#include "CNavlibInf.h"

#include "ASGLWidgetContainer.h"
#include "AppContext.h"
#include "IViewContainer.h"
#include "LogRecord.h"
#include "NaloFrame.h"
#include "NlToast.h"
#include "SpaceMouseNavigator.h"
#include "SpaceMouseSession.h"
#include "SpnavSource.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QStatusBar>

namespace {

std::function<ASGLWidgetContainer*()>& mainViewLookup()
{
    // A function-local static is built on first use, so the static setters work before instance()
    // is called and do not depend on initialisation order.
    static std::function<ASGLWidgetContainer*()> lookup;
    return lookup;
}

std::function<QAction*(int)>& actionLookup()
{
    static std::function<QAction*(int)> lookup;
    return lookup;
}

constexpr int kNoticeMs = 3000;

// As the main window shows its notices: in its status bar and as a toast at
// the foot of its central widget.
void noticeOverMainWindow(const QString& text)
{
    auto* window = qobject_cast<QMainWindow*>(appctx::mainWindow());
    // Without a visible main window the notice is dropped, not queued.
    if (window == nullptr || !window->isVisible()) {
        return;
    }
    // Searches direct children only, so a status bar nested in another widget is not taken.
    // QMainWindow::statusBar() would create a bar where there is none; this lookup does not.
    if (auto* bar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->showMessage(text, kNoticeMs);
    }
    QWidget* over = window->centralWidget() != nullptr ? window->centralWidget() : window;
    NlToast::showToast(text, over, 4, kNoticeMs);
}

} // namespace

CNavlibInf* CNavlibInf::instance()
{
    static CNavlibInf navigation;
    return &navigation;
}

CNavlibInf::CNavlibInf() = default;

CNavlibInf::~CNavlibInf() = default;

void CNavlibInf::setMainViewLookup(std::function<ASGLWidgetContainer*()> lookup)
{
    mainViewLookup() = std::move(lookup);
}

ASGLWidgetContainer* CNavlibInf::mainViewContainer()
{
    if (mainViewLookup()) {
        return mainViewLookup()();
    }
    NaloFrame* frame = NaloFrame::instance();
    IViewContainer* view = frame != nullptr ? frame->mainView() : nullptr;
    // The result is null without a frame or a view, and also when the view's widget is of another
    // type, so callers must check it.
    return view != nullptr ? qobject_cast<ASGLWidgetContainer*>(view->widget()) : nullptr;
}

void CNavlibInf::setActionLookup(std::function<QAction*(int)> lookup)
{
    actionLookup() = std::move(lookup);
}

QAction* CNavlibInf::mainAction(int id)
{
    return actionLookup() ? actionLookup()(id) : appctx::mainAction(id);
}

void CNavlibInf::setNoticeHandler(std::function<void(const QString&)> handler)
{
    m_notice = std::move(handler);
}

void CNavlibInf::setSourceFactory(std::function<std::unique_ptr<ISpaceMouseSource>()> factory)
{
    // Read only while enableNavigation builds a session. A change made during an open session
    // takes effect after disabling and enabling again.
    m_sourceFactory = std::move(factory);
}

QString CNavlibInf::lostNotice()
{
    return QCoreApplication::translate("CNavlibInf", "3D鼠标连接已断开");
}

void CNavlibInf::showNotice()
{
    if (m_notice) {
        m_notice(lostNotice());
    } else {
        noticeOverMainWindow(lostNotice());
    }
}

SpaceMouseSession* CNavlibInf::session() const
{
    // The QPointer turns null when the session is destroyed, also when the application object
    // deletes it as its child.
    return m_sessionObject.data();
}

std::vector<NavAccessorEntry> CNavlibInf::accessorTable()
{
    const auto cookie = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
    // Each row holds name, getter, setter and cookie; nullptr marks a direction the property does
    // not support. The 17 rows must stay in step with kPropertyCount.
    return {
        {"commands.activeCommand", nullptr, &SetActiveCommand, cookie},
        {"coordinateSystem", &GetCoordinateSystem, nullptr, cookie},
        {"views.front", &GetFrontView, nullptr, cookie},
        {"view.affine", &GetCameraMatrix, &SetCameraMatrix, cookie},
        {"view.extents", &GetViewExtents, &SetViewExtents, cookie},
        {"view.frustum", &GetViewFrustum, &SetViewFrustum, cookie},
        {"view.perspective", &GetIsViewPerspective, nullptr, cookie},
        {"view.target", &GetCameraTarget, &SetCameraTarget, cookie},
        {"pivot.position", &GetPivotPosition, &SetPivotPosition, cookie},
        {"pivot.user", &IsUserPivot, nullptr, cookie},
        {"pivot.visible", &GetPivotVisible, &SetPivotVisible, cookie},
        {"model.extents", &GetModelExtents, nullptr, cookie},
        {"selection.empty", &GetIsSelectionEmpty, nullptr, cookie},
        {"hit.lookfrom", nullptr, &SetHitLookFrom, cookie},
        {"hit.direction", nullptr, &SetHitDirection, cookie},
        {"hit.aperture", nullptr, &SetHitAperture, cookie},
        {"hit.lookat", &GetHitLookAt, nullptr, cookie},
    };
}

bool CNavlibInf::enableNavigation()
{
    // A second call changes nothing: the session is kept and the commands are not exported again.
    if (m_session != 0) {
        return true;
    }
    m_profileName = kProfileName;
    m_navigator = std::make_unique<SpaceMouseNavigator>(accessorTable(), m_profileName);
    m_navigator->setDeviceHandler([this](bool present) {
        if (present) {
            m_deviceGone = false;
            // m_deviceGone limits the notice to one per loss. Reports of absent, absent, present,
            // absent show it at the first and the last.
            NL_INFO << "3-D mouse: the daemon has a device again";
        } else if (!m_deviceGone) {
            m_deviceGone = true;
            NL_WARN << "3-D mouse: the daemon lost its device";
            showNotice();
        }
    });
    std::unique_ptr<ISpaceMouseSource> source =
        m_sourceFactory ? m_sourceFactory() : std::make_unique<SpnavSource>();
    // Parented to the application: it ends with it at the latest.
    auto* session = new SpaceMouseSession(std::move(source), QCoreApplication::instance());
    session->setEventHandler([this](const std::vector<SpaceMouseEvent>& events) { handleEvents(events); });
    session->setLostHandler([this] {
        // Clearing the flag lets a device loss after a reconnect be announced again. This notice
        // itself does not depend on the flag.
        m_deviceGone = false;
        showNotice();
    });
    m_sessionObject = session;
    m_session = 1;
    // Started only after both handlers and the members are set, so anything the session reports
    // from here on finds the navigator in place.
    session->start();
    exportCommands();
    return true;
}

std::uint32_t CNavlibInf::disableNavigation()
{
    // The session goes first because its event handler feeds the navigator. If it is already gone
    // or was never opened, this part is skipped, so a repeated call still returns kOk.
    if (m_sessionObject != nullptr) {
        m_sessionObject->stop();
        delete m_sessionObject.data();
    }
    m_sessionObject = nullptr;
    m_navigator.reset();
    m_session = 0;
    m_deviceGone = false;
    return navresult::kOk;
}

void CNavlibInf::handleEvents(const std::vector<SpaceMouseEvent>& events)
{
    if (m_navigator) {
        m_navigator->apply(events);
    }
}

void CNavlibInf::buildCommandTree(NavCommandNode& set, int actionId)
{
    QAction* action = mainAction(actionId);
    if (action == nullptr) {
        return;
    }
    NavCommandNode command;
    command.type = NavCommandNode::Command;
    // The decimal id is what runCommand later reads back to find the action, so 202 travels as
    // "202". The label is a copy of the action's text at this moment and does not follow later
    // changes.
    command.id = std::to_string(actionId);
    command.label = action->text().toStdString();
    set.children.push_back(std::move(command));
}

NavCommandNode CNavlibInf::exportCommands()
{
    NavCommandNode set;
    set.type = NavCommandNode::CommandSet;
    set.id = "Default";
    set.label = "Modeling";
    buildCommandTree(set, 202);
    buildCommandTree(set, 201);
    if (m_navigator) {
        NavValue active;
        active.type = NavValue::CString;
        // Both values only point into the local set and are valid during these calls, not after
        // the return. textLength counts the terminating zero: "Default" gives 8.
        active.text = set.id.c_str();
        active.textLength = set.id.size() + 1;
        m_navigator->writeValue("commands.activeSet", active);
        NavValue tree;
        tree.type = NavValue::CommandTree;
        tree.node = &set;
        m_navigator->writeValue("commands.tree", tree);
    }
    return set;
}

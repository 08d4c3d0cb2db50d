#pragma once

#include "NavCommandNode.h"
#include "NavValue.h"
#include "SpaceMouseEvent.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ASGLWidgetContainer;
class ISpaceMouseSource;
class QAction;
class SpaceMouseNavigator;
class SpaceMouseSession;

// The 3-D mouse for the main 3-D view. The application answers the
// navigation properties through the accessor table (camera, coordinate
// system, front view, projection, model extents, pivot, commands); the
// navigation side (SpaceMouseNavigator) reads the device through the
// daemon session and moves the camera through the same accessors. Only the
// main view of the work frame is navigated.
//
// Process-wide (instance()), not a Qt object. Threads: GUI thread only.
class CNavlibInf
{
public:
    static constexpr const char* kProfileName = "NaloScan5";
    static constexpr int kPropertyCount = 17;

    static CNavlibInf* instance();

    // Opens the session: builds the accessor table, connects to the daemon
    // (or keeps looking for it quietly) and exports the commands. Returns
    // true in any case.
    bool enableNavigation();
    // Closes the session; 0.
    std::uint32_t disableNavigation();
    bool isEnabled() const { return m_session != 0; }
    const std::string& profileName() const { return m_profileName; }

    // The accessor table in the order the navigation side receives it.
    std::vector<NavAccessorEntry> accessorTable();
    // Builds the command set ("Default", "Modeling") with the commands of
    // actions 202 and 201 and hands it to the navigation side; returns it.
    NavCommandNode exportCommands();
    // Appends the command of the main-window action id to set (nothing when
    // the main window has no such action).
    static void buildCommandTree(NavCommandNode& set, int actionId);

    // Device events as the session delivers them (tests feed them here).
    void handleEvents(const std::vector<SpaceMouseEvent>& events);
    SpaceMouseNavigator* navigator() const { return m_navigator.get(); }
    SpaceMouseSession* session() const;

    // ---- what the layer reaches; the program's defaults unless replaced
    // (an empty function restores the default)
    // The main view container: the work frame's main view.
    static void setMainViewLookup(std::function<ASGLWidgetContainer*()> lookup);
    static ASGLWidgetContainer* mainViewContainer();
    // Main-window actions by id.
    static void setActionLookup(std::function<QAction*(int)> lookup);
    static QAction* mainAction(int id);
    // Where the notice of a lost 3-D mouse goes: the main window's status bar
    // and a toast over it.
    void setNoticeHandler(std::function<void(const QString&)> handler);
    // The daemon's connection for the next enableNavigation (tests).
    void setSourceFactory(std::function<std::unique_ptr<ISpaceMouseSource>()> factory);
    static QString lostNotice();

    // ---- accessors (accessor form; the cookie is not used)
    static std::uint32_t SetActiveCommand(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetCoordinateSystem(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetFrontView(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetCameraMatrix(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetCameraMatrix(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetViewExtents(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetViewExtents(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetViewFrustum(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetViewFrustum(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetIsViewPerspective(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetCameraTarget(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetCameraTarget(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetPivotPosition(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetPivotPosition(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t IsUserPivot(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetPivotVisible(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetPivotVisible(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetModelExtents(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetIsSelectionEmpty(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetHitLookFrom(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetHitDirection(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t SetHitAperture(std::int64_t, const char* property, NavValue* value);
    static std::uint32_t GetHitLookAt(std::int64_t, const char* property, NavValue* value);

    // The fixed matrices: the world (Z up) to the navigation frame (Y up),
    // and the front view (at the origin, Z up, looking along +Y).
    static const std::array<double, 16>& coordinateSystem();
    static const std::array<double, 16>& frontView();
    // Runs the action whose decimal id the text starts with.
    static std::uint32_t runCommand(const std::string& text);

private:
    CNavlibInf();
    ~CNavlibInf();
    void showNotice();

    std::int64_t m_session = 0;
    std::string m_profileName;
    std::unique_ptr<SpaceMouseNavigator> m_navigator;
    QPointer<SpaceMouseSession> m_sessionObject;
    std::function<void(const QString&)> m_notice;
    std::function<std::unique_ptr<ISpaceMouseSource>()> m_sourceFactory;
    bool m_deviceGone = false;
};

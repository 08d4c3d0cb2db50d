#pragma once

#include <functional>
#include <memory>

class CameraManager;
class NaloProjectManager;
class QAction;
class QWidget;
class ScanManager;

namespace nl {
class Scan;
} // namespace nl

// Where the views, documents and panels find the program's long-lived
// objects without depending on the application object or the main window.
// Those two register here when they are made and unregister when they go;
// tools and tests run without them, so every lookup may answer null.
// Registration and lookups happen on the GUI thread, except the manager
// lookups, which workers may call as well.
namespace appctx {

// The main window (the parent of dialogs and toasts) and its action map.
void setMainWindow(QWidget* window, std::function<QAction*(int id)> actions);
void clearMainWindow(QWidget* window);
QWidget* mainWindow();
// The action with this id, null without a main window or such an action.
QAction* mainAction(int id);

// The application's managers. projectMode answers 1 (the working project
// is current) or 2 (the global-marker library is).
struct Managers
{
    CameraManager* camera = nullptr;
    ScanManager* scan = nullptr;
    NaloProjectManager* workProjects = nullptr;
    NaloProjectManager* globalMarkerProjects = nullptr;
    std::function<int()> projectMode;
    // The scan workflow's own engine (documents share it for estimates and
    // aborts).
    std::function<std::shared_ptr<nl::Scan>()> workflowScan;
};
void setManagers(const Managers& managers);
void clearManagers();

CameraManager* cameraManager();
ScanManager* scanManager();
NaloProjectManager* workProjectManager();
NaloProjectManager* globalMarkerProjectManager();
// The library's manager in project mode 2, else the working project's.
NaloProjectManager* currentProjectManager();
// The scan workflow's engine; empty without one.
std::shared_ptr<nl::Scan> workflowScan();

} // namespace appctx

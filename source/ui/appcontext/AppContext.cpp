/*
 * Holds one process-wide registry of the main window, its action lookup and the managers, all
 * guarded by a single mutex. Setters replace the entries under the lock; lookups copy what they
 * need, release the lock and only then call any stored function. The raw manager pointers are not
 * owned, so clearManagers has to run before the managers are destroyed.
 */
#include "AppContext.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

#include <mutex>

namespace appctx {
namespace {

struct Registry
{
    std::mutex mutex;
    // Turns null by itself when the window is destroyed, even if clearMainWindow was not called.
    QPointer<QWidget> window;
    std::function<QAction*(int)> actions;
    Managers managers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void setMainWindow(QWidget* window, std::function<QAction*(int id)> actions)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.window = window;
    r.actions = std::move(actions);
}

void clearMainWindow(QWidget* window)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A window that is no longer the registered one cannot clear its successor's entry.
    if (r.window == window || r.window.isNull()) {
        r.window = nullptr;
        r.actions = nullptr;
    }
}

QWidget* mainWindow()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.window.data();
}

QAction* mainAction(int id)
{
    std::function<QAction*(int)> actions;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.window.isNull()) {
            return nullptr;
        }
        // Copied so that the call happens after the lock is gone; the mutex is not recursive, and
        // an action function that used a lookup here would otherwise deadlock.
        actions = r.actions;
    }
    return actions ? actions(id) : nullptr;
}

void setManagers(const Managers& managers)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.managers = managers;
}

void clearManagers()
{
    setManagers(Managers{});
}

namespace {

Managers snapshot()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.managers;
}

} // namespace

CameraManager* cameraManager()
{
    return snapshot().camera;
}

ScanManager* scanManager()
{
    return snapshot().scan;
}

NaloProjectManager* workProjectManager()
{
    return snapshot().workProjects;
}

NaloProjectManager* globalMarkerProjectManager()
{
    return snapshot().globalMarkerProjects;
}

std::shared_ptr<nl::Scan> workflowScan()
{
    const Managers m = snapshot();
    return m.workflowScan ? m.workflowScan() : nullptr;
}

NaloProjectManager* currentProjectManager()
{
    const Managers m = snapshot();
    // Without a mode function the working project's manager is chosen, as for mode 1.
    const int mode = m.projectMode ? m.projectMode() : 1;
    return mode == 2 ? m.globalMarkerProjects : m.workProjects;
}

} // namespace appctx

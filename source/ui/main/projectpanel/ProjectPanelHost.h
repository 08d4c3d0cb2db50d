#pragma once

#include <QList>
#include <QKeySequence>

// What the project panel asks of the main window, which lies above its
// library. The main window implements it; tests fake it. The panel finds it
// on the registered main window (appctx::mainWindow) and does without it
// when none is there.
class IProjectPanelHost
{
public:
    virtual ~IProjectPanelHost() = default;

    // The id of the current edit action (700 to 712 the edit operations,
    // 720 the global-marker library), -1 without one.
    virtual int currentActionId() const = 0;
    virtual void setActionShortcuts(int id, const QList<QKeySequence>& keys) = 0;
};

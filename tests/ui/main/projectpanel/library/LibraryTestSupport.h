#pragma once

// What the global-marker page's tests share: a stand-in main window that
// records the framework files handed to its import, and a library and a
// work project in a folder of the test, registered as the application's.

#include "AppContext.h"
#include "FrameMarkerDatasets.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ProjectPanelHost.h"
#include "RendererHost.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

namespace librarytest {

class FakeMainWindow : public QWidget, public IRendererHost, public IProjectPanelHost
{
    Q_OBJECT

public:
    FakeMainWindow() { appctx::setMainWindow(this, [this](int id) { return action(id); }); }
    ~FakeMainWindow() override { appctx::clearMainWindow(this); }

    QAction* action(int id) const override { return id == kLighting ? &m_lighting : nullptr; }
    void slotShowLighting(bool show) override { lightingCalls << show; }
    void resetSelectionTool() override {}
    int currentActionId() const override { return -1; }
    void setActionShortcuts(int, const QList<QKeySequence>&) override {}

    Q_INVOKABLE bool importFrameMarkers(const QStringList& files)
    {
        imported << files;
        return true;
    }

    QStringList imported;
    QList<bool> lightingCalls;

signals:
    void sigSelectGlobalMarkerProjNode(std::shared_ptr<nl::ProjectNode> node);

private:
    mutable QAction m_lighting;
};

// A framework of count markers written to path; false when it cannot be.
inline bool writeFramework(const QString& path, int count)
{
    AS::FrameMarkerDatasets set;
    for (int i = 0; i < count; ++i) {
        AS::FrameMarker m;
        m.id = i;
        m.position[0] = 10.0 * i;
        m.position[1] = 3.5 * i;
        m.normal[2] = 1.0;
        set.markers.push_back(m);
    }
    return set.Export(QFile::encodeName(path).toStdString());
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString folderOf(const std::shared_ptr<nl::ProjectNode>& node)
{
    const auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
    return scan ? QString::fromStdString(scan->directory()) : QString();
}

inline std::shared_ptr<nl::ProjectNode> nodeNamed(const NaloProjectManager& manager, const QString& name)
{
    for (const auto& n : manager.nodeList()) {
        if (QString::fromStdString(n->name()) == name) {
            return n;
        }
    }
    return nullptr;
}

} // namespace librarytest

#pragma once

#include "AppContext.h"
#include "RendererHost.h"

#include <QAction>
#include <QList>
#include <QWidget>

#include <memory>

namespace nl {
class ProjectNode;
}

namespace paneltest {

// Stands in for the main window: the signals the panel listens to and
// relays, the lighting switch and action 321, registered with the
// application context while it lives.
class FakeMainWindow : public QWidget, public IRendererHost
{
    Q_OBJECT

public:
    FakeMainWindow()
    {
        m_lighting.setCheckable(true);
        m_lighting.setChecked(true);
        appctx::setMainWindow(this, [this](int id) { return action(id); });
    }
    ~FakeMainWindow() override { appctx::clearMainWindow(this); }

    QAction* action(int id) const override { return id == kLighting ? &m_lighting : nullptr; }
    void slotShowLighting(bool show) override { lightingCalls.append(show); }
    void resetSelectionTool() override {}

    QList<bool> lightingCalls;

signals:
    void sigSelectProjNode(std::shared_ptr<nl::ProjectNode> node);
    void sigScanNoneStateChanged(bool idle);
    void sigModelChanged(std::shared_ptr<nl::ProjectNode> node);

private:
    mutable QAction m_lighting;
};

} // namespace paneltest

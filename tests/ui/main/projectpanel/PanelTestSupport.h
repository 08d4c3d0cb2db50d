#pragma once

#include "AppContext.h"
#include "ProjectPanelHost.h"
#include "RendererHost.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>

namespace nl {
class ProjectNode;
}

namespace paneltest {

// Stands in for the main window: the signals the panel listens to and
// relays, the lighting switch (action 321), the home page (114) and delete
// (211) actions, the current edit action and the shortcuts given, registered
// with the application context while it lives.
class FakeMainWindow : public QWidget, public IRendererHost, public IProjectPanelHost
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

    QAction* action(int id) const override
    {
        switch (id) {
        case kLighting: return &m_lighting;
        case kHome: return &m_home;
        case kDelete: return &m_delete;
        default: return nullptr;
        }
    }
    void slotShowLighting(bool show) override { lightingCalls.append(show); }
    void resetSelectionTool() override {}

    int currentActionId() const override { return currentAction; }
    void setActionShortcuts(int id, const QList<QKeySequence>& keys) override
    {
        shortcuts[id] = keys;
        if (QAction* a = action(id)) {
            a->setShortcuts(keys);
        }
    }

    static constexpr int kHome = 114;
    static constexpr int kDelete = 211;

    QList<bool> lightingCalls;
    int currentAction = -1;
    QMap<int, QList<QKeySequence>> shortcuts;

signals:
    void sigSelectProjNode(std::shared_ptr<nl::ProjectNode> node);
    void sigScanNoneStateChanged(bool idle);
    void sigModelChanged(std::shared_ptr<nl::ProjectNode> node);
    void sigContinueScan();
    void sigCancelContinueScan();
    void sigDeleteModel(QString guid, std::shared_ptr<void> node);
    void sigDeleteModels(QList<std::shared_ptr<nl::ProjectNode>> nodes);
    void sigEnterBatchProcess();
    void sigExitBatchProcess();
    void sigActionChanged(int id);

private:
    mutable QAction m_lighting;
    mutable QAction m_home;
    mutable QAction m_delete;
};

} // namespace paneltest

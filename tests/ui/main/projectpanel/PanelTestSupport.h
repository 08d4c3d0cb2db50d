#pragma once

#include "AppContext.h"
#include "RecordingContainer.h"
#include "RendererHost.h"

#include <QAction>
#include <QList>
#include <QPointer>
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

// A recording view with a widget, so that the work frame can lay it out.
// The frame owns the view; the widget may go first with the frame.
class StandInView : public RecordingContainer
{
public:
    explicit StandInView(QWidget* parent) : m_widget(new QWidget(parent)) {}
    ~StandInView() override { delete m_widget.data(); }
    QWidget* widget() override { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};

} // namespace paneltest

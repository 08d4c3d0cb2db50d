#pragma once

// Stand-ins the work frame is built over in tests: a recording view with a
// widget of its own, and the frame's host.

#include "FrameHost.h"
#include "Matrix4x4.h"
#include "RecordingContainer.h"
#include "Vector3.h"
#include "ViewClickParam.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace frametest {

// The widget of a stand-in view, with the view signals the frame relays.
class FrameViewWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

signals:
    void signalAlignPointPicked();
    void signalAlignPointsChanged();
    void signalModelSelectedChanged(uint count);
    void signalCloseModel(QString name, QString key);
    void sigClickSelectorClicked(ViewClickParam param);
    void sigClickSelectorDbClicked(ViewClickParam param);
    void sigClickSelectorEnter(ViewClickParam param);
    void sigClickSelectorLeave(ViewClickParam param);
};

// A recording view with a widget (so the frame can show and hide it), the
// title it would show, settable picked points and the matrices of its geodes.
class FrameView : public RecordingContainer
{
public:
    explicit FrameView(QWidget* parent) : m_widget(new FrameViewWidget(parent)) {}
    ~FrameView() override { delete m_widget.data(); }

    QWidget* widget() override { return m_widget; }
    FrameViewWidget* viewWidget() const { return m_widget; }

    void setModelName(const QString& name) override
    {
        RecordingContainer::setModelName(name);
        m_name = name;
    }
    void setModelIndex(int index) override
    {
        RecordingContainer::setModelIndex(index);
        m_index = index;
    }
    void showModelTitle(bool show) override
    {
        RecordingContainer::showModelTitle(show);
        m_titleShown = show;
    }
    // What the title bar shows; empty while hidden.
    QString title() const
    {
        return m_titleShown ? QStringLiteral("模型%1: %2").arg(m_index + 1).arg(m_name) : QString();
    }

    void setPicked(std::vector<DIZ::Vector3> points) { m_picked = std::move(points); }
    std::vector<DIZ::Vector3> selectedPoints() override { return m_picked; }

    void setGeodeMatrix(const QString& name, const DIZ::Matrix4x4& matrix) override
    {
        RecordingContainer::setGeodeMatrix(name, matrix);
        const double* v = matrix.GetValues();
        matrices[name] = std::vector<double>(v, v + 16);
    }
    QMap<QString, std::vector<double>> matrices;

private:
    QPointer<FrameViewWidget> m_widget;
    QString m_name;
    int m_index = 0;
    bool m_titleShown = false;
    std::vector<DIZ::Vector3> m_picked;
};

struct FakeFrameHost : IFrameHost
{
    NaloProjectManager* currentProjectManager() const override { return manager; }
    NaloProjectManager* globalMarkerProjectManager() const override { return markerManager; }
    IRendererHost* rendererHost() const override { return nullptr; }
    QWidget* dialogParent() const override { return nullptr; }

    NaloProjectManager* manager = nullptr;
    NaloProjectManager* markerManager = nullptr;
};

} // namespace frametest

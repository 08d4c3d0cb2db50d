#pragma once

// A project manager with small synthetic models, registered with the
// application context, and a work frame over stand-in views whose main
// view records the hole outlines it is given and answers a settable pick.

#include "EditPageFixture.h"
#include "FrameStandIns.h"
#include "TestSupport.h"

#include "AppContext.h"
#include "EditPageBase.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "../../main/document/base/BaseTestGeometry.h"
#include "ViewContainerRules.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace detecttest {

// A stand-in view that keeps the outlines of the last hole selection and
// reports `picked` as the picked outlines until the selection ends.
class HoleView : public frametest::FrameView
{
public:
    using FrameView::FrameView;

    void setSelector(int type, const QVariantMap& parameters) override
    {
        FrameView::setSelector(type, parameters);
        selectorTypes.push_back(type);
        outlines = parameters.value(QStringLiteral("polylines")).value<viewrules::Polylines>();
    }
    void clearSelector() override
    {
        FrameView::clearSelector();
        picked.clear();
    }
    std::set<std::uint32_t> selectedIndexSet() override
    {
        FrameView::selectedIndexSet();
        return picked;
    }

    std::vector<int> selectorTypes;
    viewrules::Polylines outlines;
    std::set<std::uint32_t> picked;
};

// What a page told the user (results arrive queued from the worker).
using edittest::PageOutput;

// The document tests' grid: n x n vertices, the listed cells left open
// (each interior open cell a hole of four vertices), with island a lone
// triangle far away as a second part.
using basetest::gridMesh;

// n points over a sphere of radius 10 with outward normals, and with
// cluster six points far away.
inline std::shared_ptr<DIZ::PointCloud> sphereCloud(int n, bool cluster)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - y * y);
        const double a = golden * i;
        const DIZ::Vector3 dir{std::cos(a) * r, y, std::sin(a) * r};
        cloud->InsertPoint(DIZ::Vector3{dir.x * 10.0, dir.y * 10.0, dir.z * 10.0}, dir);
    }
    if (cluster) {
        for (int i = 0; i < 6; ++i) {
            cloud->InsertPoint(DIZ::Vector3{60.0 + 0.3 * i, 0.2 * (i % 2), 0.0}, DIZ::Vector3{0.0, 0.0, 1.0});
        }
    }
    return cloud;
}

class DetectPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.newProject(m_dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
        appctx::Managers managers;
        managers.workProjects = &m_work;
        managers.globalMarkerProjects = &m_library;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);
        m_host.manager = &m_work;
        NaloFrameServices services;
        services.host = &m_host;
        services.makeContainer = [this](bool, QWidget* parent) {
            auto* view = new HoleView(parent);
            m_views.push_back(view);
            return view;
        };
        m_frame = std::make_unique<NaloFrame>(nullptr, services);
    }

    void TearDown() override
    {
        m_frame.reset();
        m_work.closeProject();
        m_library.closeProject();
        appctx::clearManagers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HoleView& mainView() { return *m_views.front(); }

    // A model of the cloud, opened, current and shown in the main view.
    NaloDocument* openCloud(const QString& name, std::shared_ptr<DIZ::PointCloud> cloud,
                            std::shared_ptr<nl::ProjectNode>* nodeOut = nullptr)
    {
        std::shared_ptr<nl::ModelSubProject> node = m_work.createModelSubProject(name, std::move(cloud));
        if (!node || !m_work.loadDocument(node)) {
            ADD_FAILURE() << "cannot open " << name.toStdString();
            return nullptr;
        }
        m_work.setCurrentNode(node);
        m_frame->disPlayEditModel(node);
        if (nodeOut != nullptr) {
            *nodeOut = node;
        }
        return m_work.currentDocument();
    }

    // A model holding mesh (and a few points), opened, current and shown.
    NaloDocument* openMesh(const QString& name, std::shared_ptr<DIZ::TriMesh> mesh)
    {
        NaloDocument* document = openCloud(name, sphereCloud(50, false));
        if (document != nullptr) {
            document->setTriMesh(std::move(mesh));
        }
        return document;
    }

    nltest::TempDir m_dir;
    NaloProjectManager m_work;
    NaloProjectManager m_library;
    frametest::FakeFrameHost m_host;
    std::vector<HoleView*> m_views;
    std::unique_ptr<NaloFrame> m_frame;
};

} // namespace detecttest

#pragma once

// A project manager with small synthetic point-cloud models, registered
// with the application context.

#include "EditPageFixture.h"
#include "TestSupport.h"

#include "AppContext.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "PointCloud.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace pctest {

using edittest::PageOutput;

// n points spread evenly over a sphere of radius 10, with outward normals.
inline std::shared_ptr<DIZ::PointCloud> sphereCloud(int n)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - y * y);
        const double a = golden * i;
        const DIZ::Vector3 dir{std::cos(a) * r, y, std::sin(a) * r};
        // A little ripple, so that smoothing has something to take away.
        const double radius = 10.0 + 0.4 * std::sin(7.0 * a);
        cloud->InsertPoint(DIZ::Vector3{dir.x * radius, dir.y * radius, dir.z * radius}, dir);
    }
    return cloud;
}

// Sum of weighted coordinates: changes when any point moves.
inline double shapeOf(const NaloDocument& document)
{
    const std::shared_ptr<DIZ::PointCloud> cloud = document.pointCloud();
    double sum = 0;
    for (int i = 0; i < cloud->GetPointCount(); ++i) {
        const DIZ::Vector3 p = cloud->GetPointCoord(i);
        sum += p.x * 1.0 + p.y * 3.0 + p.z * 7.0;
    }
    return sum;
}

// The edit pages' project managers, with a new project in the working one.
class PcPageTest : public edittest::EditPageTest
{
protected:
    void SetUp() override
    {
        EditPageTest::SetUp();
        ASSERT_TRUE(m_work.newProject(m_dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
    }

    // A model of the cloud, opened and current.
    NaloDocument* openCloud(const QString& name, std::shared_ptr<DIZ::PointCloud> cloud,
                            std::shared_ptr<nl::ProjectNode>* nodeOut = nullptr)
    {
        std::shared_ptr<nl::ModelSubProject> node = m_work.createModelSubProject(name, std::move(cloud));
        if (!node || !m_work.loadDocument(node)) {
            ADD_FAILURE() << "cannot open " << name.toStdString();
            return nullptr;
        }
        m_work.setCurrentNode(node);
        if (nodeOut != nullptr) {
            *nodeOut = node;
        }
        return m_work.currentDocument();
    }

};

} // namespace pctest

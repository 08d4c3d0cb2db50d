#pragma once

#include "ASGLWidget.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <QCoreApplication>
#include <QSize>
#include <QTest>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>

#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace viewtest {

// Folder of the program's data files (the shader folder lies below it).
inline std::string programDir()
{
    return QCoreApplication::applicationDirPath().toStdString();
}

inline osg::Geometry* geometryOf(const osg::ref_ptr<osg::Geode>& geode)
{
    return geode->getDrawable(0)->asGeometry();
}

inline std::unique_ptr<nl::ASGLWidget> makeView(const std::string& resourceDir = programDir())
{
    return std::make_unique<nl::ASGLWidget>(nullptr, false, resourceDir);
}

// Shows the view at the size given and waits until it is exposed (tests
// that draw, under Xvfb).
inline void showView(nl::ASGLWidget& view, QSize size)
{
    view.resize(size);
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps a few bytes of every GL context it makes until exit; they
    // are not this program's to free.
    __lsan_disable();
#endif
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

struct CloudParts
{
    std::vector<DIZ::Vector3> points;
    bool normals = false;
    std::vector<DIZ::Color4> colours;  // set as the colour list when not empty
};

inline std::shared_ptr<DIZ::PointCloud> makeCloud(const CloudParts& parts)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(static_cast<int>(parts.points.size()));
    for (int i = 0; i < static_cast<int>(parts.points.size()); ++i) {
        cloud->SetPointCoord(i, parts.points[i]);
    }
    if (parts.normals) {
        cloud->SetHasNormal(true);
        for (int i = 0; i < cloud->GetPointCount(); ++i) {
            cloud->SetPointNormal(i, DIZ::Vector3(0, 0, 1));
        }
    }
    if (!parts.colours.empty()) {
        cloud->SetHasColor(true);
        *cloud->GetColorList() = parts.colours;
    }
    return cloud;
}

// A square of two triangles in the z = 0 plane, side `size`, centred on the
// origin; with vertex normals (0, 0, 1).
inline std::shared_ptr<DIZ::TriMesh> makeSquare(double size, bool cornerUVs = false, bool vertexUVs = false)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    const double h = size / 2;
    mesh->SetHasVertexNormal(true);
    mesh->InsertVertex({-h, -h, 0}, {0, 0, 1});
    mesh->InsertVertex({h, -h, 0}, {0, 0, 1});
    mesh->InsertVertex({h, h, 0}, {0, 0, 1});
    mesh->InsertVertex({-h, h, 0}, {0, 0, 1});
    mesh->InsertTriangle(0, 1, 2);
    mesh->InsertTriangle(0, 2, 3);
    const DIZ::Vector3 uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    if (vertexUVs) {
        mesh->SetHasVertexTexCoord(true);
        for (int i = 0; i < 4; ++i) {
            mesh->SetVertexTexcoord(i, uv[i]);
        }
    }
    if (cornerUVs) {
        mesh->SetHasTriangleTexCoord(true);
        const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < 2; ++t) {
            for (int c = 0; c < 3; ++c) {
                mesh->SetTriangleTexcoord(t, c, uv[corners[t][c]]);
            }
        }
    }
    return mesh;
}

} // namespace viewtest

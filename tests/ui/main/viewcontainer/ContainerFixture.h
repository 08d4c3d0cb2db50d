#pragma once

#include "ASGLWidgetContainer.h"
#include "NaloScanModelData.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <QCoreApplication>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

namespace containertest {

// A cloud of n points along the x axis, with normals.
inline std::shared_ptr<DIZ::PointCloud> lineCloud(int n)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(n);
    cloud->SetHasNormal(true);
    for (int i = 0; i < n; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i, 0.5 * i, -i));
        cloud->SetPointNormal(i, DIZ::Vector3(0, 0, 1));
    }
    return cloud;
}

// A sphere of radius r as a latitude/longitude mesh with vertex normals,
// so that a lit drawing shades from bright to dark.
inline std::shared_ptr<DIZ::TriMesh> sphereMesh(double r, int rings = 24, int segments = 48)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->SetHasVertexNormal(true);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i) {
        const double theta = pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * pi * j / segments;
            const DIZ::Vector3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            mesh->InsertVertex({r * n.x, r * n.y, r * n.z}, n);
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j;
            const int b = i * segments + (j + 1) % segments;
            const int c = a + segments;
            const int d = b + segments;
            mesh->InsertTriangle(a, c, b);
            mesh->InsertTriangle(b, c, d);
        }
    }
    return mesh;
}

inline std::shared_ptr<NaloScanModelData> model(std::shared_ptr<DIZ::PointCloud> cloud,
                                                std::shared_ptr<DIZ::TriMesh> mesh = nullptr)
{
    return std::make_shared<NaloScanModelData>(std::move(cloud), std::move(mesh));
}

// Shows the widget and waits until it is exposed (its view's GL context made).
inline bool showExposed(QWidget& widget, QSize size)
{
    widget.resize(size);
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps a few bytes of every GL context it makes until exit; they
    // are not this program's to free.
    __lsan_disable();
#endif
    widget.show();
    const bool exposed = QTest::qWaitForWindowExposed(&widget);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return exposed;
}

inline void flushEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace containertest

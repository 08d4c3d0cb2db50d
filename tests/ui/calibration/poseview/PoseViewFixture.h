/*
 * Gives the pose view tests a common way to read the scene: lists of its nodes and guides, access
 * to their matrices and vertices, and a Snapshot that gathers these so that two moments can be
 * compared. Tests that draw take their view from shownPoseView(), which waits for it to be
 * exposed; the others can construct the widget directly.
 */
#pragma once

#include "CalibOsgModelWidget.h"

#include <QTest>

#include <gtest/gtest.h>

#include <osg/Array>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/MatrixTransform>

#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace posetest {

using Node = CalibOsgModelWidget::SceneNode;
using Guide = CalibOsgModelWidget::Guide;

// Snapshot walks this list, so a node left out of it could change without a comparison noticing.
inline const std::vector<Node>& allNodes()
{
    static const std::vector<Node> nodes = {
        Node::Root,         Node::Group,       Node::ScannerPlacement, Node::ScannerMotion, Node::BoardPlacement,
        Node::BoardMotion,  Node::HandPlacement, Node::HandMotion,     Node::AngleX,        Node::AngleY,
        Node::AngleZ,       Node::VerticalLine, Node::TiltLine,        Node::Arc};
    return nodes;
}

inline const std::vector<Guide>& allGuides()
{
    static const std::vector<Guide> guides = {Guide::Arc, Guide::Sector, Guide::VerticalLine, Guide::TiltLine};
    return guides;
}

inline const osg::Vec3Array& verticesOf(const CalibOsgModelWidget& w, Guide guide)
{
    // The guide must keep its vertices in a Vec3Array, as the result of the cast is dereferenced
    // directly.
    return *dynamic_cast<const osg::Vec3Array*>(w.guideGeometry(guide)->getVertexArray());
}

inline osg::Matrixd matrixOf(const CalibOsgModelWidget& w, Node node)
{
    return w.sceneNode(node)->getMatrix();
}

// Every transform's matrix and node mask and every guide vertex.
struct Snapshot
{
    std::vector<osg::Matrixd> matrices;
    std::vector<unsigned> masks;
    std::vector<osg::Vec3f> vertices;

    explicit Snapshot(const CalibOsgModelWidget& w)
    {
        for (Node node : allNodes()) {
            matrices.push_back(w.sceneNode(node)->getMatrix());
            masks.push_back(w.sceneNode(node)->getNodeMask());
        }
        for (Guide guide : allGuides()) {
            const osg::Vec3Array& v = verticesOf(w, guide);
            vertices.insert(vertices.end(), v.begin(), v.end());
        }
    }
    bool operator==(const Snapshot& o) const
    {
        // Compares exactly, with no tolerance, so it suits states that must come back unchanged,
        // not values reached by another calculation.
        return matrices == o.matrices && masks == o.masks && vertices == o.vertices;
    }
};

// A pose view shown at the given size, exposed (tests that draw).
inline std::unique_ptr<CalibOsgModelWidget> shownPoseView(QSize size = QSize(480, 360))
{
    auto w = std::make_unique<CalibOsgModelWidget>();
    w->resize(size);
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps a few bytes of every GL context it makes until exit.
    __lsan_disable();
#endif
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
#if defined(__SANITIZE_ADDRESS__)
    // Pairs with the disable above, so allocations made later in the test are tracked for leaks
    // again.
    __lsan_enable();
#endif
    return w;
}

} // namespace posetest

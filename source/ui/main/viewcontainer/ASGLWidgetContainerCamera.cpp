/*
 * Hands the view's camera matrix out and in as 16 plain doubles and the models' extent as six
 * floats, so callers need no osg types. Without a view the readers return the identity or the
 * empty box, and the setter does nothing.
 */
#include "ASGLWidgetContainer.h"

#include "ASGLWidget.h"

#include <osg/BoundingBox>
#include <osg/Matrixd>

#include <algorithm>
#include <cfloat>

// The camera and model extents as the 3-D mouse reads and moves them.

void ASGLWidgetContainer::cameraMatrix(std::array<double, 16>& matrix) const
{
    const osg::Matrixd camera = m_glWidget != nullptr ? m_glWidget->cameraMatrix() : osg::Matrixd::identity();
    std::copy(camera.ptr(), camera.ptr() + 16, matrix.begin());
}

void ASGLWidgetContainer::setCameraMatrix(const std::array<double, 16>& matrix)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setCameraMatrix(osg::Matrixd(matrix.data()));
    }
}

std::array<float, 6> ASGLWidgetContainer::modelBoundingBox() const
{
    if (m_glWidget == nullptr) {
        // Lower above upper on each axis marks the box as empty.
        return {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    }
    const osg::BoundingBox box = m_glWidget->sceneBoundingBox();
    return {static_cast<float>(box.xMin()), static_cast<float>(box.yMin()), static_cast<float>(box.zMin()),
            static_cast<float>(box.xMax()), static_cast<float>(box.yMax()), static_cast<float>(box.zMax())};
}

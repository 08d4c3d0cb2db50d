#pragma once

#include <osg/Matrixd>
#include <osg/Vec4f>

#include <string>

namespace nl {

// One camera pyramid of a frame as the scan render resources and renderers
// hand it to the 3-D view (ASGLWidget::drawPyramids, addPyramid).
struct PyramidInfo
{
    int id = 0;            // the frame number; the drawables' "majorId"
    int reserved = 0;      // not read by the view
    bool enabled = true;   // false: drawn with the disabled look
    bool selected = false; // true: drawn selected
    int drawType = 0;      // the drawables' "drawType"; 0 marks a pyramid
    osg::Matrixd pose;     // the frame's pose (row vectors: p * pose)
    osg::Vec4f normalColor{0.6f, 0.6f, 0.6f, 1.0f};
    osg::Vec4f selectColor{0.12f, 0.8f, 0.45f, 1.0f};
    osg::Vec4f disableColor{0.4f, 0.4f, 0.4f, 1.0f};
    osg::Vec4f hoverColor{1.0f, 1.0f, 1.0f, 1.0f};
    std::string normalPicture;
    std::string selectPicture;
    std::string disablePicture;
    std::string hoverPicture;
};

} // namespace nl

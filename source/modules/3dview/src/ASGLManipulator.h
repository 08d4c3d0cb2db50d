#pragma once

#include <osgGA/TrackballManipulator>

namespace nl {

// The view's camera manipulator: the trackball's mathematics with the
// view's drag rules (left rotates, Shift+left and middle pan, Alt+left and
// right do nothing; in tool mode Ctrl+left rotates), no throw, a free
// vertical axis, trackball size 0.5 and 8 % per wheel notch.
class ASGLManipulator : public osgGA::TrackballManipulator
{
public:
    explicit ASGLManipulator(osg::Node* sceneRoot);

    void enterToolMode() { m_toolMode = true; }
    void leaveToolMode() { m_toolMode = false; }
    bool toolMode() const { return m_toolMode; }

protected:
    bool performMovement() override;
    bool performMovementRightMouseButton(const double eventTimeDelta, const double dx, const double dy) override;

private:
    bool m_toolMode = false;
};

} // namespace nl

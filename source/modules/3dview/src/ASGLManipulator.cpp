/*
 * Turns mouse drags into camera movement: view::dragAction chooses between rotating, panning,
 * doing nothing and the base class's own handling. The tool mode flag feeds that choice.
 */
#include "ASGLManipulator.h"

#include "ViewRules.h"

#include <osg/Notify>

namespace nl {

ASGLManipulator::ASGLManipulator(osg::Node* sceneRoot) : osgGA::TrackballManipulator(DEFAULT_SETTINGS)
{
    setVerticalAxisFixed(false);
    setWheelZoomFactor(0.08);
    setNode(sceneRoot);
    setTrackballSize(0.5);
    setAllowThrow(false);
    setAutoComputeHomePosition(false);
}

bool ASGLManipulator::performMovement()
{
    // A movement is the difference between the two latest events, _ga_t0 being the newer, so a
    // single event moves nothing.
    if (_ga_t0.get() == nullptr || _ga_t1.get() == nullptr) {
        return false;
    }
    double eventTimeDelta = _ga_t0->getTime() - _ga_t1->getTime();
    if (eventTimeDelta < 0.0) {
        OSG_WARN << "Manipulator warning: eventTimeDelta = " << eventTimeDelta << std::endl;
        eventTimeDelta = 0.0;
    }
    const float dx = _ga_t0->getXnormalized() - _ga_t1->getXnormalized();
    const float dy = _ga_t0->getYnormalized() - _ga_t1->getYnormalized();
    if (dx == 0.0f && dy == 0.0f) {
        return false;
    }
    // Buttons and keys are taken from the older event, where this step of the drag began.
    switch (view::dragAction(_ga_t1->getButtonMask(), _ga_t1->getModKeyMask(), m_toolMode)) {
    case view::DragAction::Rotate:
        return performMovementLeftMouseButton(eventTimeDelta, dx, dy);
    case view::DragAction::Pan:
        return performMovementMiddleMouseButton(eventTimeDelta, dx, dy);
    case view::DragAction::Nothing:
        return false;
    case view::DragAction::Base:
        break;
    }
    return osgGA::StandardManipulator::performMovement();
}

// Replaces the trackball's right-button zoom, reached through the base dispatch, and leaves the
// camera as it is.
bool ASGLManipulator::performMovementRightMouseButton(const double, const double, const double)
{
    return true;
}

} // namespace nl

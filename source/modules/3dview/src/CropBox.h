#pragma once

#include <osg/BoundingBox>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osgManipulator/Dragger>

#include <functional>
#include <vector>

namespace osgManipulator {

class CommandManager;
class NlTranslateAxisDragger;
class Scale3DDragger;

// The crop box's handle: the three move arrows and the uniform-scale
// tetrahedron at one origin.
class TransAndScaleDragger : public CompositeDragger
{
public:
    TransAndScaleDragger();

    META_OSGMANIPULATOR_Object(osgManipulator, TransAndScaleDragger)

    void setupDefaultGeometry() override;

    NlTranslateAxisDragger* translateDragger() const { return _translateDragger.get(); }
    Scale3DDragger* scaleDragger() const { return _scaleDragger.get(); }

protected:
    ~TransAndScaleDragger() override;

    osg::ref_ptr<NlTranslateAxisDragger> _translateDragger;
    osg::ref_ptr<Scale3DDragger> _scaleDragger;
};

} // namespace osgManipulator

namespace nl {

// Eight corners of (x, y, z): the top face (largest z) counter-clockwise
// seen from above starting at the smallest x and y, then the bottom face in
// the same order.
using CropCorners = std::vector<std::vector<float>>;

// The corners of an axis-aligned box, or none when the box cannot bound a
// region: invalid (nothing to fit), not finite, or of no size at all.
CropCorners cropBoxCorners(const osg::BoundingBox& box);

// The crop box: a wire box in world coordinates under a transform that the
// translate-and-scale handle at its centre moves and scales.
class CubeFilter : public osg::Group
{
public:
    CubeFilter();

    // Rebuilds the box from the corners (the first eight are used); with
    // fewer, or with corners that are not finite, the box stays empty.
    void setCubePoints(CropCorners corners);
    void clear();
    void buildBox(const CropCorners& corners);
    // The corners as drawn (after the handle's moves and scales), turned
    // into the frame of a model group with that matrix; none while empty.
    CropCorners cubePoints(const osg::Matrixd& modelMatrix) const;
    // The handle's own event handling, and whether its handles show.
    void setHandleEvents(bool on);
    // Called on every motion the handle applies to the box.
    void setMovedCallback(std::function<void()> moved) { m_moved = std::move(moved); }
    void notifyMoved() const;

    osg::Geode* boxGeode() const { return m_boxGeode.get(); }
    osgManipulator::TransAndScaleDragger* dragger() const { return m_dragger.get(); }
    osg::MatrixTransform* boxTransform() const { return m_boxTransform.get(); }

protected:
    ~CubeFilter() override;

private:
    osg::ref_ptr<osg::Geode> createBoxGeode(const CropCorners& corners) const;

    osg::ref_ptr<osg::Geode> m_boxGeode;
    osg::ref_ptr<osgManipulator::TransAndScaleDragger> m_dragger;
    osg::ref_ptr<osg::MatrixTransform> m_boxTransform;
    osg::ref_ptr<osgManipulator::CommandManager> m_commandManager;
    std::function<void()> m_moved;
};

} // namespace nl

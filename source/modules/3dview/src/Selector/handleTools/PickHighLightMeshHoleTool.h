#pragma once

#include "SelectionShapes.h"

// The mouse tool of the mesh hole selector: the user chooses among the holes
// of a mesh. The selector draws each hole's boundary loop as one outline
// geometry into the geode "FindHole" under the view's model group (drawable
// 0 is the view's empty placeholder, hole k is drawable k + 1); the tool
// works on those outlines. A click toggles the hole whose outline is under
// the cursor; a dragged rectangle, a free-hand lasso or a clicked polygon
// selects every visible hole that lies wholly inside it, or deselects such
// holes while Ctrl and Shift are held. Selected outlines are red, the others
// green.
//
// Window coordinates are pixels of the viewport, origin at its lower-left
// corner, y upwards, as the osgGA event adapter delivers them. Everything
// runs on the GUI thread (events inside the viewer's frame) except the
// per-hole tests of a region selection, which run on the tool's own pool
// while the GUI thread waits for them.
//
// This header is private to the selector library and its tests.

#include <osg/Array>
#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Vec2d>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <QThreadPool>

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

namespace qd3DGA {

// The gestures of the tool (option "mode" of the mesh hole selector). Any
// other value is stored; presses, drags, moves and keys then change nothing.
enum MeshHoleMode : int
{
    HoleClick = 0,     // a left click on an outline toggles that hole
    HoleRectangle = 1, // drag a rectangle with the left button
    HoleLasso = 2,     // drag a free-hand closed path
    HolePolygon = 3,   // click vertices; a click on the first, a double click or Enter closes it
};

// Every how many outline points the visibility of a hole of m window points
// is sampled: every point up to 20, roughly every 20th to 60th beyond.
std::size_t holeSampleStep(std::size_t m);

// The distance in front of the eye of the nearest surface that the ray
// through the window point (x, y) meets in the camera's scene, or a
// negative value when it meets none. Only reads the scene: bounds must have
// been computed when several threads ask at once.
double nearestSurfaceEyeDistance(osg::Camera* camera, double x, double y);

// Whether a surface at surfaceEye in front of the eye hides a point at
// pointEye on the same ray: it lies in front of the point by more than a
// small share of the point's distance (outlines lie on the surface they
// bound, so the ray through an outline point meets that surface there).
bool surfaceHidesPoint(double surfaceEye, double pointEye);

class PickHighLightMeshHoleTool : public osgGA::GUIEventHandler
{
public:
    // Receivers of the tool's notifications; every body is empty by default.
    // pointAdded / pointRemoved: a click selected or deselected the hole of
    // that index (the point is always (0, 0, 0)); countChanged is never
    // called by this tool.
    class Callback : public nl::selshape::ToolCallbackBase
    {
    public:
        // Click mode: the cursor came onto a hole outline (true) or left it.
        virtual void hoverChanged(bool /*over*/) {}
        // (true, true) when a lasso starts and at every polygon vertex,
        // (false, true) when a lasso or polygon ends.
        virtual void drawingStateChanged(bool /*drawing*/, bool /*second*/) {}

    protected:
        ~Callback() override = default;
    };

    // Finds the "FindHole" child of the model group and the HUD camera, and
    // keeps the model group's children with a copy of their colours for
    // restoreModelColors. Adds nothing to the scene.
    PickHighLightMeshHoleTool(osg::Group* modelGroup, int devicePixelRatio, osg::ref_ptr<osg::Node> modelNode,
                              int mode);

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // Each callback at most once, notified in the order added.
    void addCallback(Callback* callback);
    void removeCallback(Callback* callback);
    void removeAllCallbacks();

    void setSelectMode(int mode);
    int selectMode() const { return _mode; }
    void setSelectThrough(bool on) { _selectThrough = on; }
    bool isDrawing() const { return _drawing; }

    // The selection: indices of selected holes.
    void selectedIndices(std::set<int>& out) const;
    // Replaces the selection (invert: every hole but the given ones; an
    // empty set inverted selects all). Indices that name no hole are
    // ignored. Clears the drawn outline; notifies nothing.
    void setSelection(const std::set<int>& indices, bool invert);
    void clearSelection();
    void selectAll();

    // Puts the model group's children and their colours back as they were
    // when the tool was built.
    void restoreModelColors();
    // Ends any drawing: the polygon is dropped, the HUD camera emptied and
    // the model's colours restored.
    void reset();

    // The hole outline vertex under (x, y): a vertex within half a pixel, or
    // else the nearest one less than sqrt(200) pixels away, that is in front
    // of the eye and not hidden by a nearer surface. vertex gets its local
    // coordinates.
    bool pickHoleVertex(osg::Node* holeNode, osg::Camera* camera, float x, float y, osg::Vec3f& vertex,
                        bool useFirstParentPath) const;
    // Flips the selection of the first hole with a vertex within 0.01 of
    // point and notifies pointAdded or pointRemoved.
    void toggleHoleAt(const osg::Vec3d& point);

protected:
    ~PickHighLightMeshHoleTool() override;

private:
    struct HoleTask;

    // --- events
    bool handleMousePush(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleMouseRelease(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleMouseDrag(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleMouseMove(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleDoubleClick(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleKeyUp(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    void finishPolygon(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    void clickPick(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    void clearHud();
    void notifyDrawing(bool drawing);

    // --- region selection
    void selectInRectangle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    void selectInPolygon(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa,
                         const std::vector<osg::Vec3f>& polygon);
    // Whether the hole passes: wholly inside the shape and, unless that is
    // not asked, visible. Reads only its task, the scene and the camera.
    bool testHole(const HoleTask& task) const;

    // --- colours
    std::vector<osg::Geometry*> holeGeometries() const;
    void setHoleColor(osg::Geometry* geometry, const osg::Vec4f& colour) const;

    osg::Vec2f _pushPosition;
    osg::Vec2f _releasePosition;
    osg::ref_ptr<osg::Node> _holeNode;
    osg::ref_ptr<osg::Node> _modelNode;
    std::vector<osg::ref_ptr<Callback>> _callbacks;
    osg::ref_ptr<osg::Group> _modelGroup;
    // The model group's children and their colours at construction.
    nl::selshape::SavedModelGroup _savedModelGroup;
    std::set<int> _selectedIndices;
    osg::Vec4f _selectedColor;
    osg::Vec4f _unselectedColor;
    osg::Vec3f _rectStart;
    osg::Vec3f _rectEnd;
    osg::Vec4f _lineColor;
    osg::ref_ptr<osg::Camera> _hudCamera;
    std::vector<osg::Vec3f> _lassoPoints;
    std::vector<osg::Vec3f> _polygonPoints;
    osg::Vec3d _polygonCursor;
    osg::ref_ptr<osg::Geode> _rubberBandGeode;
    osg::Vec2d _pressNormalized;
    osg::Vec2d _releaseNormalized;
    bool _drawing = false;
    bool _selectThrough = false;
    int _mode = 0;
    bool _removeFromSelection = false;
    osg::ref_ptr<osg::Geometry> _polygonCloseLine;
    bool _clickArmed = true;
    bool _hovering = false;
    int _devicePixelRatio = 1;
    bool _useFirstParentPath = true;
    // The per-hole tests of region selections run here, never on the
    // application's shared pool.
    std::unique_ptr<QThreadPool> _pool;
};

} // namespace qd3DGA

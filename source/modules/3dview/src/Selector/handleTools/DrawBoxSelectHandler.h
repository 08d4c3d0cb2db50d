#pragma once

#include "SelectionShapes.h"

// The mouse tool of the shape selector: the user marks part of the shown
// model by dragging a rectangle, drawing a free-hand lasso, clicking a
// polygon, clicking once for a connected region, or painting with a circular
// brush. The tool draws the shape being made as a light-grey outline on the
// view's HUD camera, turns it into vertex indices (point cloud) or triangle
// indices (mesh) of the model, paints the selected part red and reports the
// selection size through its callback.
//
// Window coordinates are pixels of the viewport, origin at its lower-left
// corner, y upwards, as the osgGA event adapter delivers them. Everything
// runs on the GUI thread: events inside the viewer's frame, the selector's
// calls outside it.
//
// This header is private to the selector library and its tests.

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Viewer>

#include "BoxSelectPasses.h"

#include <memory>
#include <set>
#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace nl {
class ISelectionView;
}

namespace qd3DSelect {

struct PassScene;

// The gestures of the tool (option "mode" of the shape selector). Any other
// value is stored, and presses, drags and releases then do nothing.
enum SelectMode : int
{
    Rectangle = 1,       // drag a rectangle with the left button
    Lasso = 2,           // drag a free-hand closed path
    Polygon = 3,         // click vertices; a click on the first, a double click or Enter closes it
    ConnectedRegion = 5, // one click: the region connected to the clicked part
    Brush = 6,           // press and drag a circle; the selection follows the brush
};

class DrawBoxSelectHandler : public osgGA::GUIEventHandler
{
public:
    // What the tool tells its owner. Every body is empty by default.
    class Callback : public nl::selshape::ToolCallbackBase
    {
    public:
        // (true, false) when a lasso starts and on every polygon vertex
        // added; (false, false) when a lasso or a polygon ends.
        virtual void drawingStateChanged(bool /*drawing*/, bool /*second*/) {}

    protected:
        ~Callback() override = default;
    };

    // Takes the model group's children and their colours as they are now:
    // every restore goes back to them. The HUD camera is found from the
    // model group; the model geometry is the first geometry under modelNode.
    DrawBoxSelectHandler(osg::Group* modelGroup, osg::Group* selectBoxGroup, osg::ref_ptr<osgViewer::Viewer> viewer,
                         int mode, int devicePixelRatio, osg::ref_ptr<osg::Node> modelNode,
                         std::shared_ptr<DIZ::PointCloud> pointCloud, std::shared_ptr<DIZ::TriMesh> triMesh);

    // The view the tool asks for depth images and repaints; it asks for a
    // depth image at once. Null: the passes test no visibility.
    void setView(nl::ISelectionView* view);
    void setCallback(Callback* callback);

    bool selectThrough() const { return _selectThrough; }
    // Rectangle, lasso and polygon passes then select without the facing
    // and visibility tests.
    void setSelectThrough(bool on) { _selectThrough = on; }
    int selectMode() const { return _mode; }
    // Leaving the brush empties the selection (no report); leaving the
    // polygon drops an unfinished one.
    void setSelectMode(int mode);
    int brushRadius() const { return _brushRadius; }
    void setBrushRadius(int radius) { _brushRadius = radius; }
    // A shape is being drawn (rectangle or lasso dragged, polygon open).
    bool isDrawing() const { return _drawing; }

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // --- the selection, from the selector (outside the viewer's frame: each
    // asks the view for a repaint)
    // Every element of the model: all vertices of a cloud, all triangles of
    // a mesh; reported and painted.
    void selectAll();
    // Clears out and copies the selection into it.
    std::set<int>& selectedIndices(std::set<int>& out) const;
    // The selection: ascending, without repeats.
    const std::vector<int>& selectedIndexList() const { return _selectedIndices; }
    // Replaces the selection (invert: every element but those given; an
    // empty set inverted selects all, an empty set not inverted clears).
    void setSelection(const std::set<int>& indices, bool invert);
    // Drops any drawing, empties the selection, reports 0, restores colours.
    void clearSelection();
    // Before the tool leaves the view: drops any drawing and its outlines and
    // restores the model's colours; the selection is kept, nothing reported.
    void detach();
    void detachFromView() { detach(); }

    // --- colouring
    // Reports the selection size, and paints it when asked.
    void reportAndPaint(bool paint);
    // Paints the selected vertices (or the corners of the selected
    // triangles) of the model geometry (1, 0, 0, -1).
    void paintSelection();
    // Puts the model group's children taken at construction back in their
    // order; children added since stay, after them.
    void restoreModelChildren();
    // As restoreModelChildren, and every child's colours back to those
    // taken at construction.
    void restoreModelColors();

    // The shader switches on a node's state set: false, and nothing
    // written, when the state set has no such uniform.
    static bool lightColor(osg::Node* node, osg::Vec4f& colour);
    static bool setShowVertexColor(osg::Node* node, bool on);
    static bool setHasColorNeedLight(osg::Node* node, bool on);

    // Drops an unfinished polygon and the outlines.
    void resetDrawing();

protected:
    ~DrawBoxSelectHandler() override;

    bool handleMousePush(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleMouseRelease(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleMouseDrag(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleMouseMove(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleDoubleClick(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    bool handleKeyUp(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    void finishPolygon(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);

    // The passes: each adds to or takes from the selection, or (brush)
    // replaces it, and reports.
    void selectInRectangle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    void selectInPolygon(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa,
                         const std::vector<osg::Vec3f>& polygon);
    // A brush step reuses the window points of its stroke; a press starts
    // a new stroke.
    void selectInBrush(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, const osg::Vec3f& centre,
                       float radius);
    void connectDomainPick2(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa,
                            const std::vector<osg::Vec3f>& polygon);

private:
    // The model geometry and the camera of the action adapter's view; false
    // when either is missing (the pass then does nothing).
    bool passScene(osgGA::GUIActionAdapter& aa, PassScene& scene) const;
    osg::Vec3f windowPoint(const osgGA::GUIEventAdapter& ea) const;
    // Merges a pass's ascending indices into the selection, or takes them
    // out (found may be taken over).
    void mergeSelection(std::vector<int>&& found, bool remove);
    void showOnHud(osg::Node* geode);
    void notifyDrawing(bool drawing);
    void requestRepaint();
    void restoreCursor();

    osg::ref_ptr<osg::Group> _selectBoxGroup;
    osg::ref_ptr<osg::Group> _modelGroup;
    // The model group's children and their colours at construction.
    nl::selshape::SavedModelGroup _savedModelGroup;
    osg::ref_ptr<osg::Camera> _hudCamera;
    osg::Vec3f _rectStart;
    osg::Vec3f _rectEnd;
    std::vector<osg::Vec3f> _lassoPoints;
    std::vector<osg::Vec3f> _polygonPoints;
    osg::Vec3d _polygonCursor;
    osg::ref_ptr<osg::Geode> _rubberBandGeode;
    bool _drawing = false;
    int _coordScale = 1;
    osg::ref_ptr<osgViewer::Viewer> _viewer;
    // Ascending, without repeats.
    std::vector<int> _selectedIndices;
    BrushStroke _brushStroke;
    int _mode = Rectangle;
    bool _selectThrough = false;
    bool _leftButtonDown = false;
    osg::Vec4f _lineColor;
    osg::ref_ptr<osg::Node> _modelNode;
    std::shared_ptr<DIZ::PointCloud> _pointCloud;
    std::shared_ptr<DIZ::TriMesh> _triMesh;
    osg::ref_ptr<Callback> _callback;
    bool _removeFromSelection = false;
    osg::ref_ptr<osg::Geometry> _polygonCloseLine;
    int _devicePixelRatio = 1;
    int _brushRadius = 20;
    bool _brushPushHandled = false;
    nl::ISelectionView* _view = nullptr;
    bool _waitCursorShown = false;
};

} // namespace qd3DSelect

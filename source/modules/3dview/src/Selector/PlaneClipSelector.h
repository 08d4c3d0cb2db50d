#pragma once

#include "ModelSelectorBase.h"

#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace osg {
class Array;
class Geometry;
class Group;
} // namespace osg
namespace qd3DClip {
class DrawLineClippingHandler;
}

namespace nl {

struct SelectorParam;

// The selector with which the user cuts the shown model with a plane: a line
// drawn across the view becomes a plane through the viewing direction, the
// side the line's arrow points to disappears at once (the model shaders'
// clip uniforms), and selection() gives the part that stays.
//
// selection() fills, for a mesh, triMesh (the kept triangles and the new
// ones ending on the plane), and for a point cloud, pointCloud (the kept
// points) and indices (the indices of the model's points cut away). Without
// a plane, and when the plane keeps nothing of the model, it leaves the
// result as it was: a caller that finds neither a mesh nor a cloud reports
// the failed crop and keeps the model (clipOutcome tells the two cases
// apart). One conversion serves every read
// of the same plane; the objects handed out are shared with that cache and
// must not be changed by the caller.
//
// When the parameters carry the drawn model itself (the mesh or cloud the
// view geometry was made from), that model is cut, so the kept part keeps
// everything the model had: texture coordinates, vertex and triangle
// attributes, the full precision of a cloud's lists. Only without it is the
// drawn geometry converted.
//
// setSelection with invert swaps the kept and the hidden side (nothing
// without a plane); with an empty result and no invert it removes the plane.
class PlaneClipSelector : public ModelSelectorBase
{
public:
    enum class ClipOutcome
    {
        NoPlane,     // no plane drawn yet, or it separates nothing
        NothingKept, // the plane hides the whole model
        Kept,        // part of the model stays
    };

    PlaneClipSelector(ISelectionView* view, const SelectorParam& param);
    ~PlaneClipSelector() override;

    void selection(SelectionResult& result) const override;
    void setSelection(const SelectionResult& result, bool invert) override;
    void setValuePair(const PlainValue& first, const PlainValue& second) override;
    // False while a line is drawn or a Ctrl/Shift press went to the view.
    bool isIdle() const override;

    // What a crop with the current plane gives (converts when needed).
    ClipOutcome clipOutcome() const;
    // How many conversions ran: the conversion happens once per plane.
    int conversionCount() const { return m_conversions; }

    qd3DClip::DrawLineClippingHandler* tool() const { return _handler.get(); }

private:
    struct Conversion
    {
        // What the conversion was made from.
        const osg::Geometry* geometry = nullptr;
        const osg::Array* vertices = nullptr;
        unsigned int verticesModified = 0;
        bool on = false;
        osg::Vec3f normal;
        osg::Vec3f point;

        ClipOutcome outcome = ClipOutcome::NoPlane;
        std::shared_ptr<DIZ::TriMesh> triMesh;
        std::shared_ptr<DIZ::PointCloud> pointCloud;
        std::vector<std::uint32_t> removed; // ascending
    };

    // The conversion for the plane now in the model's uniforms.
    const Conversion& current() const;
    // Cuts the model given with the parameters when it is the one drawn;
    // false when it is not (the drawn geometry is converted instead).
    bool convertSource() const;

    osg::ref_ptr<osg::Group> _clipPlaneGroup;
    osg::ref_ptr<qd3DClip::DrawLineClippingHandler> _handler;
    // The model the view geometry was drawn from, when the caller gave it.
    std::shared_ptr<DIZ::TriMesh> m_sourceMesh;
    std::shared_ptr<DIZ::PointCloud> m_sourceCloud;
    mutable Conversion m_cache;
    mutable bool m_cacheValid = false;
    mutable int m_conversions = 0;
};

// The part of a mesh strictly on the side keepNormal points to (where
// keepNormal·(v − point) > 0), with every attribute the mesh has. Whole
// triangles keep their vertices; a triangle that crosses the plane is cut
// into one or two triangles ending on it, on vertices made where its edges
// meet the plane (one per edge, so the cut stays welded), their normals,
// colours and texture coordinates interpolated along the edge. Kept
// vertices keep their order. Null for a zero normal.
std::shared_ptr<DIZ::TriMesh> clipTriMeshByPlane(const DIZ::TriMesh& mesh, const osg::Vec3f& point,
                                                 const osg::Vec3f& keepNormal);
// The points of a cloud strictly on the side keepNormal points to, with all
// their attributes; removed receives the indices of the others. Null for a
// zero normal.
std::shared_ptr<DIZ::PointCloud> clipPointCloudByPlane(const DIZ::PointCloud& cloud, const osg::Vec3f& point,
                                                       const osg::Vec3f& keepNormal, std::set<std::uint32_t>& removed);

// The maker the selector holder uses for kSelectorPlaneClip.
std::shared_ptr<IModelSelector> makePlaneClipSelector(ISelectionView* view, const SelectorParam& param);

} // namespace nl

#pragma once

#include "Image.h"
#include "Marker.h"

#include "TriMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

// What the simulated scanner looks at: a triangle mesh in scene coordinates
// (millimetres, z up for the built-in scene), an optional texture image and
// optional retro-reflective markers.
//
// Surface colour, first that applies: the texture (when the scene has one
// and the mesh has per-corner or vertex texture coordinates; v = 0 is the
// bottom row of the image), vertex colours, triangle colours, light grey.
// Triangles are seen from the side their winding is counter-clockwise on
// (the side the normal points to).
class Scene
{
public:
    struct BuiltInOptions
    {
        // Tessellation; the triangle count grows with its square (1: about
        // 143,000 triangles).
        double detail = 1.0;
        int markerCount = 24;
        double markerRadius = 2.5;
        // Marker layout on the plate.
        std::uint64_t seed = 7;
    };

    Scene();
    explicit Scene(std::shared_ptr<const DIZ::TriMesh> mesh);

    // A sculpted object of a few overlapping closed primitives (a lumpy
    // chequered body, a striped ring handle, a cone, a ball and a pedestal)
    // on a round plate of radius 160 mm whose top is the plane z = 0, with
    // markers on the plate (between radii 110 and 155 mm). The object stays
    // within a radius of 110 mm and reaches z = 138 mm; 143,100 triangles at
    // detail 1.
    static std::shared_ptr<Scene> makeBuiltIn(const BuiltInOptions& options);
    static std::shared_ptr<Scene> makeBuiltIn() { return makeBuiltIn(BuiltInOptions()); }

    // Another object on the built-in scene's plate with its markers (the
    // options as for the built-in scene; detail tessellates the plate): the
    // object, z up, is scaled uniformly to fill the built-in object's room
    // (within a radius of 100 mm of the plate's axis, inside the markers, and
    // up to 138 mm high, whichever bound it reaches first), centred on the
    // axis (its bounding box's middle) and stands on the plate's top (its
    // lowest point at z = 0). objectMarkers are markers stuck on the object
    // in its own coordinates: they move and scale with it. The object keeps
    // its vertex normals, and its vertex or triangle colours (light grey
    // without any); texture coordinates are not kept. The scene's mesh holds
    // the plate's vertices and triangles first, then the object's in their
    // order; its markers are the plate's (those of makeBuiltIn with the same
    // options), then the object's. Null when the object has no triangles, a
    // corner outside its vertices or no finite extent.
    static std::shared_ptr<Scene> makeOnPlate(const DIZ::TriMesh& object, const BuiltInOptions& options,
                                              const std::vector<Marker>& objectMarkers = {});

    const DIZ::TriMesh& mesh() const { return *m_mesh; }
    std::shared_ptr<const DIZ::TriMesh> meshPtr() const { return m_mesh; }
    // A null mesh counts as an empty one.
    void setMesh(std::shared_ptr<const DIZ::TriMesh> mesh);

    // RGB texture (three channels); an empty image means none.
    const ColourImage& texture() const { return m_texture; }
    void setTexture(ColourImage texture) { m_texture = std::move(texture); }

    const std::vector<Marker>& markers() const { return m_markers; }
    void setMarkers(std::vector<Marker> markers) { m_markers = std::move(markers); }
    void addMarker(const Marker& marker) { m_markers.push_back(marker); }

    // Centre and radius of a sphere around the mesh's bounding box.
    DIZ::Vector3 centre() const;
    double radius() const;

private:
    std::shared_ptr<const DIZ::TriMesh> m_mesh;
    ColourImage m_texture;
    std::vector<Marker> m_markers;
};

} // namespace sim

#pragma once

#include <QMetaType>

// What a document holds and a renderer shows. A plain int on signals:
// receivers also accept -1 for "no data".
namespace ModelData {
enum Type : int
{
    PreviewCache = 0, // the scan document's preview-cache point cloud
    PointCloud = 1,   // the document point cloud
    TriMesh = 2,      // the document tri-mesh
    TextureMesh = 3,  // the textured mesh
    Frames = 4,       // the scan frames (after frame edits)
    Markers = 5,      // the markers
    NoData = 6        // nothing; a cleared detection result
};
} // namespace ModelData
using ModelDataType = ModelData::Type;

// What a detection found; -1 means the detection was cleared.
namespace Detect {
enum Type : int
{
    Overlap = 0,   // overlapping points of the point cloud
    Isolation = 1  // isolated points, or isolated faces of the tri-mesh
};
} // namespace Detect
using DetectType = Detect::Type;

Q_DECLARE_METATYPE(ModelDataType)
Q_DECLARE_METATYPE(DetectType)

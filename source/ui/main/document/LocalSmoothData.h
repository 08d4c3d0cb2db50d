#pragma once

#include "Vector3.h"

#include <QMetaType>

#include <vector>

// Positions and normals of the elements one local smooth moved, before or
// after the smooth. coordinates and normals run parallel to ids.
struct LocalSmoothData
{
    std::vector<int> ids;         // point indices, or vertex indices of a mesh
    std::vector<int> triangleIds; // the selected triangles of a mesh; empty for a cloud
    std::vector<DIZ::Vector3> coordinates;
    std::vector<DIZ::Vector3> normals;
};

Q_DECLARE_METATYPE(LocalSmoothData)

#pragma once

#include "LocalSmoothData.h"

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

// Writes a local-smooth record into the object it was taken from: the
// position of every listed point (or vertex) and, when the object carries
// normals, its normal. Entries that do not fit the object are skipped
// rather than written out of range. True when at least one was written.
bool writeLocalSmoothData(DIZ::PointCloud& cloud, const LocalSmoothData& data);
bool writeLocalSmoothData(DIZ::TriMesh& mesh, const LocalSmoothData& data);

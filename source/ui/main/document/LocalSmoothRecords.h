#pragma once

#include "LocalSmoothData.h"

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

// Takes the position and normal of every listed point (or vertex) of a
// local-smooth record from the object; every id must lie inside it.
void readLocalSmoothData(const DIZ::PointCloud& cloud, LocalSmoothData& data);
void readLocalSmoothData(const DIZ::TriMesh& mesh, LocalSmoothData& data);

// Writes a local-smooth record into the object it was taken from: the
// position of every listed point (or vertex) and, when the object carries
// normals, its normal. Entries that do not fit the object are skipped
// rather than written out of range. True when at least one was written.
// A smooth of mesh vertices also renewed the normals of the triangles and
// vertices around them: those follow the written positions again, and the
// listed vertices keep the recorded normals.
bool writeLocalSmoothData(DIZ::PointCloud& cloud, const LocalSmoothData& data);
bool writeLocalSmoothData(DIZ::TriMesh& mesh, const LocalSmoothData& data);

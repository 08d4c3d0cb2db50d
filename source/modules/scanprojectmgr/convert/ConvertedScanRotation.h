#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nl {

// The sensor rotation code of a scanner family from its serial number: 0,
// 1 or 3, or -1 for an empty serial, enabled false or a model without a
// rotation.
int rotateTypeFromSerial(const std::string& serial, bool enabled);

// Turns the frame files (folder/frameSubfolder) and the listed models of a
// converted scan from oldRotation into newRotation, in place, and counts
// what the models hold: pointCounts gets one point count per point cloud,
// meshCounts one (vertex count, triangle count) per mesh, 0 for a file that
// cannot be read. The models are rewritten by
// R(new) x inverse(R(old)) (x inverse(R(0)) when oldRotation is -1), except
// for oldRotation -1 with newRotation 0, which leaves them as they are. A
// model is written to a temporary file first and replaces the original only
// when the whole file was written. Always true.
bool rotateConvertedModels(const std::string& folder, const std::vector<std::string>& pointClouds,
                           const std::vector<std::string>& meshes, std::vector<int>& pointCounts,
                           std::vector<std::pair<int, int>>& meshCounts, int oldRotation, int newRotation,
                           const std::string& frameSubfolder);

} // namespace nl

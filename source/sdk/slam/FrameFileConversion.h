#pragma once

#include "Matrix4x4.h"

#include <functional>
#include <string>

namespace AS {

// Sensor orientation of a scanner family and the rewriting of stored frame
// files from one orientation into another. Orientations are the tracking
// library's sensor rotation codes, passed as ints: 1, 2 and 3 turn the
// sensor by 90, 180 and 270 degrees about its viewing axis (z); 0 is the
// upright sensor and -1 (files whose orientation was never recorded, such as
// those of the previous major version) counts as upright too.
class FrameFileConversion
{
public:
    FrameFileConversion() = delete;

    // Rewrites the frame files of one folder; true on success.
    using FolderConverter = std::function<bool(const std::string& folder, int oldRotation, int newRotation)>;

    // The rotation matrix of an orientation code (column vectors, as
    // DIZ::Matrix4x4): a turn by code x 90 degrees about z with exact
    // entries for 1 to 3; for 4 and 5 (the series that hold the sensor
    // upside down) the turn of the depth camera's axes into the scan's, with
    // y up and the sensor looking along -z: diag(-1, 1, -1) for 4, and for 5
    // x and y swapped and negated, z negated; the identity for every other
    // code.
    static DIZ::Matrix4x4 SensorRotateMatrix(int rotation);

    // Rewrites the frame files in folder from oldRotation into newRotation
    // through the converter that the engine installed for its frame format.
    // False, leaving the files as they are, when the folder does not exist
    // or no converter is installed; otherwise the converter's answer (an
    // exception of the converter counts as false). Any thread.
    static bool ConvertFrameFilesBySensorRotateType(const std::string& folder, int oldRotation, int newRotation);

    // Installs (or with an empty function removes) the converter of the
    // engine's frame file format. Any thread.
    static void SetFrameFolderConverter(FolderConverter converter);
};

} // namespace AS

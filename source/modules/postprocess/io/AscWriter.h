#pragma once

#include "IPointCloud.h"

#include <string>

namespace nl {
namespace modelio {

// Writes point clouds as ASC text: one line per point, "x y z", followed by
// " nx ny nz" when the cloud has normals; numbers in the shortest form that
// reads back to the same float.
//
// false, with the reason in error when given, if the file cannot be
// written completely; a partly written file stays.
class AscWriter
{
public:
    AscWriter() = delete;

    static bool writePointCloud(const DIZ::IPointCloud& cloud, const std::string& path,
                                std::string* error = nullptr);
};

} // namespace modelio
} // namespace nl

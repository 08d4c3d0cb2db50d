#pragma once

#include "ClipPlan.h"

#include <string>
#include <vector>

namespace calibmedia {

// The step-guide media the calibration window expects beside the program:
// one folder per scanner family and board, each with the same file names.
class MediaCatalogue
{
public:
    struct Entry
    {
        std::string fileName;
        bool lightPicture = false; // the still picture of the lighting tip; otherwise a clip
        ClipPlan clip;
    };

    // Folder names, without separators.
    static const std::vector<std::string>& folders();
    // The files of one folder; empty for a name not in folders().
    static std::vector<Entry> entries(const std::string& folder);
};

} // namespace calibmedia

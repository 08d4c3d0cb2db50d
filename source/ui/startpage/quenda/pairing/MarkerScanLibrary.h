#pragma once

#include <memory>

namespace nl {
class NaloProject;
}

// Marker scans (photogrammetry measurements, node kind 4, and global-marker
// framework scans, kind 5) of an imported project belong in the global
// marker library project. These move each such direct child of project,
// in child order, into library: under its own name, or "<name>(n)" with the
// smallest n that no node of the library carries; its folder becomes the
// library's new sub-project folder and the node leaves project. A scan
// whose folder cannot be moved stays in project unchanged. The library is
// saved when a scan moved; project is not (the caller saves it). True when
// at least one scan moved. Both trees are used by the calling thread only.
bool moveMarkerScansToLibrary(const std::shared_ptr<nl::NaloProject>& project,
                              const std::shared_ptr<nl::NaloProject>& library);

// The same into the program's global marker library; false (nothing moved)
// when no library is open.
bool moveMarkerScansToLibrary(const std::shared_ptr<nl::NaloProject>& project);

// Whether a direct child of project is a marker scan (kind 4 or 5).
bool hasMarkerScans(const std::shared_ptr<nl::NaloProject>& project);

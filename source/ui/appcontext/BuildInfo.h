#pragma once

namespace nl {

// Program version 5.6.5.216; the suffix is empty.
constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 6;
constexpr int kVersionPatch = 5;
constexpr int kVersionBuild = 216;
constexpr const char* kVersionSuffix = "";
constexpr const char* kApplicationName = "NaloScan5Tovani";

// Filled in by the build: abbreviated source revision and build time.
const char* buildRevision();
const char* buildTime();

} // namespace nl

#pragma once

#include "FrameFlag.h"
#include "ModelSubProjectData.h"
#include "NaloProjectData.h"
#include "ScanSubProjectData.h"

#include <string>

namespace nl {

// Readers and writers of the project's files. Files are JSON objects with
// members in byte order of their keys and an indent of 4, followed by one
// line end: the root file with 6 significant digits, property and frame flag
// files with 16. Writes are atomic (util::writeFileAtomic).
//
// Readers never throw: they return 0, 0x3070015 (the file cannot be opened)
// or 0x3070016 (not JSON, or a member the record cannot take) and put the
// reason into error when it is given. A record is filled in place: members
// read before a failure keep their new values.
namespace ProjectFiles {

// The JSON text of a record as written to its file.
std::string rootFileText(const NaloProjectData& data);
std::string propertyFileText(const ScanSubProjectData& data);
std::string propertyFileText(const ModelSubProjectData& data);
std::string frameFlagFileText(const FrameFlag& data);

int readRootFile(const std::string& path, NaloProjectData& data, std::string* error = nullptr);
int readScanPropertyFile(const std::string& path, ScanSubProjectData& data, std::string* error = nullptr);
int readModelPropertyFile(const std::string& path, ModelSubProjectData& data, std::string* error = nullptr);
int readFrameFlagFile(const std::string& path, FrameFlag& data, std::string* error = nullptr);

// 0 or 0x3070003 (0x3070015 for the root file) when the file could not be
// written; the old file then stays.
int writeRootFile(const std::string& path, const NaloProjectData& data);
int writeScanPropertyFile(const std::string& path, const ScanSubProjectData& data);
int writeModelPropertyFile(const std::string& path, const ModelSubProjectData& data);
int writeFrameFlagFile(const std::string& path, const FrameFlag& data);

// Upgrades a version "1.0" project in place (its sub-projects' property
// files, then the root file); nothing for any other version. Only folders
// directly inside the project's "data" folder are touched, symbolic links
// never. False when a file could not be read or written.
bool upgradeProject(const std::string& rootFilePath);

} // namespace ProjectFiles
} // namespace nl

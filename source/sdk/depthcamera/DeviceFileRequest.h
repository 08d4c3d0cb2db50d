#pragma once

#include <string>

namespace kx {

// Names one file of a device for ICamera::writeDeviceFile and
// ICamera::deviceFileCommand. The parts are separate fields, so a path may
// hold any character without changing what the command does.
//
// Device paths are absolute below "/data/" ("/data/camparam/camparam.yaml");
// components may not be empty, "." or "..", and may not hold '\\' or
// control characters.
struct DeviceFileRequest
{
    std::string accessKey;   // the key given to setAccessKey; the device compares it again
    std::string devicePath;  // the file on the device
    std::string localPath;   // deviceFileCommand only: empty = read into the caller's buffer,
                             // else the library copies the device file to this local file
};

} // namespace kx

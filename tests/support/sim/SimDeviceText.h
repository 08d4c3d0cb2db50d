#pragma once

#include <string>

namespace nltest {

// The description of a small, fast simulated device; members as the device
// folder's files. Serial and access key have no default: each fixture sets
// its own.
struct SimDeviceText
{
    std::string serial;
    std::string key;
    std::string address;
    std::string firmware = "v3.2.10.20240105";
    bool online = true;
    bool recovery = false;  // written only when set (the device's default is off)
    bool gyro = true;
    double noise = 0.0;     // depth noise in mm, written only when above 0 (the device's default)
    std::string depthStreams = R"([{"format": 3, "width": 160, "height": 100, "fps": 20},
                                    {"format": 265, "width": 160, "height": 100, "fps": 20},
                                    {"format": 260, "width": 160, "height": 100, "fps": 20},
                                    {"format": 4, "width": 160, "height": 100, "fps": 20}])";
    std::string colourStreams = R"([{"format": 1, "width": 160, "height": 100, "fps": 20}])";
    std::string scene = R"({"builtIn": {"detail": 0.15, "markers": 24}})";
    std::string extra;  // further members, with a leading comma

    std::string text() const;
};

} // namespace nltest

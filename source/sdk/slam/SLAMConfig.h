#pragma once

namespace AS {

class ParamParser;

namespace SLAM {

// The scan's own settings that the tracking engine takes from its parameter
// set next to the configuration file's values.
class SLAMConfig
{
public:
    SLAMConfig() = delete;

    // Filled in this order: registration mode, depth width, depth height,
    // object flag, device class, colour flag.
    struct Param
    {
        int alignMode = 0;
        int depthWidth = 640;
        int depthHeight = 400;
        int objectFlag = 0;
        int deviceClass = 0;
        bool colour = false;
    };

    // Keys under which Seed stores the record. Configuration files do not
    // hold them: they describe the scan, not the engine.
    static constexpr const char* kAlignMode = "alignMode";
    static constexpr const char* kDepthWidth = "depthWidth";
    static constexpr const char* kDepthHeight = "depthHeight";
    static constexpr const char* kObjectFlag = "objectFlag";
    static constexpr const char* kDeviceClass = "deviceClass";
    static constexpr const char* kFuseColor = "fuseColor";

    // Writes the record into the parser (the colour flag as 1 or 0).
    static void Seed(const Param& param, ParamParser& parser);
    // The record held by the parser; values it lacks come from Param's
    // defaults.
    static Param Read(const ParamParser& parser);
};

} // namespace SLAM

// Short name used inside the library.
using SLAMConfig = SLAM::SLAMConfig;

} // namespace AS

#pragma once

#include "json_variant.h"

#include <string>

namespace nl {

// The "scan_param" object of a scan sub-project's property file.
struct ScanParamData
{
    int depth_width = 0;
    int depth_height = 0;
    int ir_width = 0;
    int ir_height = 0;
    int color_type = 0;      // nonzero: the scan was taken with colour
    int scan_mode = 0;
    int scan_object = 0;
    int accuracy_type = 0;
    float depth_scale = 0;   // read from a JSON floating value only
    std::string scanner_sn;
    std::string scan_pattern; // sorted ','-separated set of pattern names
    int color_width = 0;
    int color_height = 0;
};

bool operator==(const ScanParamData& a, const ScanParamData& b);
inline bool operator!=(const ScanParamData& a, const ScanParamData& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
template <>
struct value_binding<nl::ScanParamData>
{
    static void store(json_variant& target, const nl::ScanParamData& source);
    static void load(const json_variant& source, nl::ScanParamData& target);
};
} // namespace jsonxx

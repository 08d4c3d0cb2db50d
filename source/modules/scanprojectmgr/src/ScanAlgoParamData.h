#pragma once

#include "json_variant.h"

#include <string>

namespace nl {

// The "scan_algo_param" object of a scan sub-project's property file.
struct ScanAlgoParamData
{
    int algo_type = 1;
    std::string algo_ver = "1.0.0";
};

bool operator==(const ScanAlgoParamData& a, const ScanAlgoParamData& b);
inline bool operator!=(const ScanAlgoParamData& a, const ScanAlgoParamData& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
template <>
struct value_binding<nl::ScanAlgoParamData>
{
    static void store(json_variant& target, const nl::ScanAlgoParamData& source);
    static void load(const json_variant& source, nl::ScanAlgoParamData& target);
};
} // namespace jsonxx

#pragma once

#include "ScanAlgoParamData.h"
#include "ScanParamData.h"
#include "json_variant.h"

#include <string>

namespace nl {

// Contents of a scan sub-project's "property.nlproj".
struct ScanSubProjectData
{
    std::string version;
    std::string guid;
    std::string edit_time;
    int scan_step = 0;   // 0 nothing, 1 frames only, 2 fused cloud, 3 mesh, 4 textured mesh
    std::string scan_device;
    int vf_count = 0;
    int vertex_count = 0;
    int point_count = 0;
    int face_count = 0;
    float point_pitch = 0;            // required on load
    float recommend_point_pitch = 0;
    int fuse_type = 0;
    float clip_marker_ratio = 0;      // read from a JSON floating value only
    bool can_fuse_optimize = false;
    std::string fuse_file;            // file names relative to the sub-project folder
    std::string mesh_file;
    std::string texture_file;
    std::string model_path;
    float point_pitch_min = 0;        // required on load
    float point_pitch_max = 0;        // required on load
    int mesh_level_min = 0;
    int mesh_level_max = 0;
    bool rotate_state = true;
    int param_index = 0;
    int project_mode = 0;
    int source_type = 0;
    ScanParamData scan_param;
    ScanAlgoParamData scan_algo_param;
    float mesh_quality = 0;
};

bool operator==(const ScanSubProjectData& a, const ScanSubProjectData& b);
inline bool operator!=(const ScanSubProjectData& a, const ScanSubProjectData& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
// Load fills the record in place, member by member; a member of the wrong
// kind keeps the field. "point_pitch", "point_pitch_min" and
// "point_pitch_max" are required: missing gives std::out_of_range
// "operator[] key out of range", not a number json_type_error "json value
// must be float", a source that is no object json_invalid_key "operator[]
// called on a non-object object".
template <>
struct value_binding<nl::ScanSubProjectData>
{
    static void store(json_variant& target, const nl::ScanSubProjectData& source);
    static void load(const json_variant& source, nl::ScanSubProjectData& target);
};
} // namespace jsonxx

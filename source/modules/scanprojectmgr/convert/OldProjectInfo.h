#pragma once

#include <string>

namespace nl {

// The recognised keys of a previous-version root file (".kxprj"). Texts
// start empty, numbers 0.
struct OldProjectInfo
{
    std::string version;
    std::string key;            // the scan's identifier, usually in braces
    std::string name;
    std::string date_new;
    std::string path;
    int depth_width = 0;
    int depth_height = 0;
    int ir_width = 0;
    int ir_height = 0;
    int color_type = 0;
    int scan_mode = 0;
    int scan_object = 0;
    int align_type = 0;
    int target_type = 0;
    int accuracy_type = 0;
    int scene_type = 0;
    int scene_index = 0;
    float depth_scale = 0;
    std::string serial_number;  // not empty: a scan project
    std::string date_edit;
    std::string mesh;
    std::string ptc;
    int vf_count = 0;
    float point_pitch = 0;
    float recommend_point_pitch = 0;
};

} // namespace nl

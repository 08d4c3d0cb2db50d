/*
 * Converts the records of a scan sub-project to and from JSON and compares them field by field.
 * The outer record carries the two inner ones as nested objects, and each record has its own
 * binding. Store writes every field, while load overwrites only what it finds in a usable form, so
 * the values already in the target act as the defaults; only three pitch fields have to be
 * present. A new field has to be added to the comparison, to store and to load.
 */
#include "ScanSubProjectData.h"

#include "ProjectJsonFields.h"

namespace nl {

// Floats are compared exactly, so a NaN in depth_scale makes a record unequal even to itself. A
// field left out of this chain would let changed records pass as equal. scan_pattern is compared
// as text: "a,b" and "b,a" differ, which is why the set has to stay sorted.
bool operator==(const ScanParamData& a, const ScanParamData& b)
{
    return a.depth_width == b.depth_width && a.depth_height == b.depth_height && a.ir_width == b.ir_width &&
           a.ir_height == b.ir_height && a.color_type == b.color_type && a.scan_mode == b.scan_mode &&
           a.scan_object == b.scan_object && a.accuracy_type == b.accuracy_type && a.depth_scale == b.depth_scale &&
           a.scanner_sn == b.scanner_sn && a.scan_pattern == b.scan_pattern && a.color_width == b.color_width &&
           a.color_height == b.color_height;
}

bool operator==(const ScanAlgoParamData& a, const ScanAlgoParamData& b)
{
    return a.algo_type == b.algo_type && a.algo_ver == b.algo_ver;
}

// edit_time and version take part, so the same scan saved at two different times gives unequal
// records. The nested records are compared through their own operators above.
bool operator==(const ScanSubProjectData& a, const ScanSubProjectData& b)
{
    return a.version == b.version && a.guid == b.guid && a.edit_time == b.edit_time && a.scan_step == b.scan_step &&
           a.scan_device == b.scan_device && a.vf_count == b.vf_count && a.vertex_count == b.vertex_count &&
           a.point_count == b.point_count && a.face_count == b.face_count && a.point_pitch == b.point_pitch &&
           a.recommend_point_pitch == b.recommend_point_pitch && a.fuse_type == b.fuse_type &&
           a.clip_marker_ratio == b.clip_marker_ratio && a.can_fuse_optimize == b.can_fuse_optimize &&
           a.fuse_file == b.fuse_file && a.mesh_file == b.mesh_file && a.texture_file == b.texture_file &&
           a.model_path == b.model_path && a.point_pitch_min == b.point_pitch_min &&
           a.point_pitch_max == b.point_pitch_max && a.mesh_level_min == b.mesh_level_min &&
           a.mesh_level_max == b.mesh_level_max && a.rotate_state == b.rotate_state &&
           a.param_index == b.param_index && a.project_mode == b.project_mode && a.source_type == b.source_type &&
           a.scan_param == b.scan_param && a.scan_algo_param == b.scan_algo_param &&
           a.mesh_quality == b.mesh_quality;
}

} // namespace nl

namespace jsonxx {

using namespace nl::jsonfields;

// Builds the object aside and moves it into target last: target keeps its old value if building
// throws, and loses all its former members otherwise.
void value_binding<nl::ScanParamData>::store(json_variant& target, const nl::ScanParamData& source)
{
    json_variant built(json_kind::object);
    built["depth_width"] = json_variant(source.depth_width);
    built["depth_height"] = json_variant(source.depth_height);
    built["ir_width"] = json_variant(source.ir_width);
    built["ir_height"] = json_variant(source.ir_height);
    built["color_type"] = json_variant(source.color_type);
    built["scan_mode"] = json_variant(source.scan_mode);
    built["scan_object"] = json_variant(source.scan_object);
    built["accuracy_type"] = json_variant(source.accuracy_type);
    // Widening to double is exact: 0.1f becomes about 0.10000000149, and narrowing that gives 0.1f
    // again. The value has to stay a floating one, because load takes depth_scale from no other
    // kind.
    built["depth_scale"] = json_variant(static_cast<double>(source.depth_scale));
    built["scanner_sn"] = json_variant(source.scanner_sn);
    built["scan_pattern"] = json_variant(source.scan_pattern);
    built["color_width"] = json_variant(source.color_width);
    built["color_height"] = json_variant(source.color_height);
    target = std::move(built);
}

// Each field is read on its own, so one bad member does not stop the others. With a fresh target
// and only "depth_width": 640 in source, the width is 640 and the rest stays zero or empty.
void value_binding<nl::ScanParamData>::load(const json_variant& source, nl::ScanParamData& target)
{
    readInt(source, "depth_width", target.depth_width);
    readInt(source, "depth_height", target.depth_height);
    readInt(source, "color_width", target.color_width);
    readInt(source, "color_height", target.color_height);
    readInt(source, "ir_width", target.ir_width);
    readInt(source, "ir_height", target.ir_height);
    readInt(source, "color_type", target.color_type);
    readInt(source, "scan_mode", target.scan_mode);
    readInt(source, "scan_object", target.scan_object);
    readInt(source, "accuracy_type", target.accuracy_type);
    // An integer such as 1 in the file leaves depth_scale as it was; 1.5 is taken.
    readFloating(source, "depth_scale", target.depth_scale);
    readText(source, "scanner_sn", target.scanner_sn);
    readText(source, "scan_pattern", target.scan_pattern);
}

void value_binding<nl::ScanAlgoParamData>::store(json_variant& target, const nl::ScanAlgoParamData& source)
{
    json_variant built(json_kind::object);
    built["algo_type"] = json_variant(source.algo_type);
    built["algo_ver"] = json_variant(source.algo_ver);
    target = std::move(built);
}

// In a fresh target a missing member leaves algo_type at 1 and algo_ver at "1.0.0".
void value_binding<nl::ScanAlgoParamData>::load(const json_variant& source, nl::ScanAlgoParamData& target)
{
    readInt(source, "algo_type", target.algo_type);
    readText(source, "algo_ver", target.algo_ver);
}

void value_binding<nl::ScanSubProjectData>::store(json_variant& target, const nl::ScanSubProjectData& source)
{
    json_variant built(json_kind::object);
    built["version"] = json_variant(source.version);
    built["guid"] = json_variant(source.guid);
    built["edit_time"] = json_variant(source.edit_time);
    built["scan_step"] = json_variant(source.scan_step);
    built["scan_device"] = json_variant(source.scan_device);
    built["vf_count"] = json_variant(source.vf_count);
    built["vertex_count"] = json_variant(source.vertex_count);
    built["point_count"] = json_variant(source.point_count);
    built["face_count"] = json_variant(source.face_count);
    // point_pitch and its minimum and maximum are written even when they are 0, because load
    // throws when one of them is absent.
    built["point_pitch"] = json_variant(static_cast<double>(source.point_pitch));
    built["recommend_point_pitch"] = json_variant(static_cast<double>(source.recommend_point_pitch));
    built["fuse_type"] = json_variant(source.fuse_type);
    built["clip_marker_ratio"] = json_variant(static_cast<double>(source.clip_marker_ratio));
    built["can_fuse_optimize"] = json_variant(source.can_fuse_optimize);
    built["fuse_file"] = json_variant(source.fuse_file);
    built["mesh_file"] = json_variant(source.mesh_file);
    built["texture_file"] = json_variant(source.texture_file);
    built["model_path"] = json_variant(source.model_path);
    built["point_pitch_min"] = json_variant(static_cast<double>(source.point_pitch_min));
    built["point_pitch_max"] = json_variant(static_cast<double>(source.point_pitch_max));
    built["mesh_level_min"] = json_variant(source.mesh_level_min);
    built["mesh_level_max"] = json_variant(source.mesh_level_max);
    built["rotate_state"] = json_variant(source.rotate_state);
    built["param_index"] = json_variant(source.param_index);
    built["project_mode"] = json_variant(source.project_mode);
    built["source_type"] = json_variant(source.source_type);
    built["scan_param"] = json_variant(source.scan_param);
    built["scan_algo_param"] = json_variant(source.scan_algo_param);
    built["mesh_quality"] = json_variant(static_cast<double>(source.mesh_quality));
    target = std::move(built);
}

// The order of the reads matters when a required pitch throws, since target is then half filled:
// with point_pitch missing, the fields from version to mesh_quality are already new, while
// fuse_type and those after it keep their old values. A caller that needs all or nothing has to
// load into a separate record.
void value_binding<nl::ScanSubProjectData>::load(const json_variant& source, nl::ScanSubProjectData& target)
{
    readText(source, "version", target.version);
    readText(source, "guid", target.guid);
    readText(source, "edit_time", target.edit_time);
    readInt(source, "source_type", target.source_type);
    readText(source, "scan_device", target.scan_device);
    readInt(source, "scan_step", target.scan_step);
    readText(source, "texture_file", target.texture_file);
    readText(source, "mesh_file", target.mesh_file);
    readText(source, "fuse_file", target.fuse_file);
    readText(source, "model_path", target.model_path);
    readInt(source, "vf_count", target.vf_count);
    readInt(source, "vertex_count", target.vertex_count);
    readInt(source, "point_count", target.point_count);
    readInt(source, "face_count", target.face_count);
    readNumber(source, "mesh_quality", target.mesh_quality);
    readRequiredNumber(source, "point_pitch", target.point_pitch);
    readNumber(source, "recommend_point_pitch", target.recommend_point_pitch);
    readInt(source, "fuse_type", target.fuse_type);
    readFloating(source, "clip_marker_ratio", target.clip_marker_ratio);
    readBool(source, "can_fuse_optimize", target.can_fuse_optimize);
    readRequiredNumber(source, "point_pitch_min", target.point_pitch_min);
    readRequiredNumber(source, "point_pitch_max", target.point_pitch_max);
    readInt(source, "mesh_level_min", target.mesh_level_min);
    readInt(source, "mesh_level_max", target.mesh_level_max);
    readBool(source, "rotate_state", target.rotate_state);
    readInt(source, "param_index", target.param_index);
    // The pointer test covers a missing member, is_object one of another kind; in both cases the
    // nested record keeps its values. The binding fills target.scan_param in place, so fields
    // absent from the nested object keep theirs too.
    if (const json_variant* param = member(source, "scan_param"); param && param->is_object()) {
        value_binding<nl::ScanParamData>::load(*param, target.scan_param);
    }
    if (const json_variant* algo = member(source, "scan_algo_param"); algo && algo->is_object()) {
        value_binding<nl::ScanAlgoParamData>::load(*algo, target.scan_algo_param);
    }
    readInt(source, "project_mode", target.project_mode);
}

} // namespace jsonxx

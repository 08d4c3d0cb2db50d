/*
 * Compares the contents of a model's property file and converts them to and from JSON. The
 * sub-project binding is the outer one: it handles the plain fields itself and relies on the
 * bindings for the statistics and the merge entries for its nested parts. Storing builds a
 * complete new object, while loading works field by field on the target it is given, so that
 * target should hold sensible defaults beforehand.
 */
#include "ModelSubProjectData.h"

#include "ProjectJsonFields.h"

namespace nl {

bool operator==(const ModelPropertyData& a, const ModelPropertyData& b)
{
    // The quality is compared exactly, without a tolerance, so the smallest change makes two sets
    // differ.
    return a.point_count == b.point_count && a.density == b.density && a.vertex_count == b.vertex_count &&
           a.face_count == b.face_count && a.mesh_quality == b.mesh_quality;
}

bool operator==(const MergeDependency& a, const MergeDependency& b)
{
    // Poses are equal only with the same length and the same values in the same order.
    // setMergeSources depends on this to notice a changed list.
    return a.node == b.node && a.pose == b.pose;
}

bool operator==(const ModelSubProjectData& a, const ModelSubProjectData& b)
{
    // Covers the edit time and size too, so two sets that differ only in when they were saved are
    // unequal.
    return a.version == b.version && a.guid == b.guid && a.edit_time == b.edit_time && a.size == b.size &&
           a.model_type == b.model_type && a.fuse_file == b.fuse_file && a.mesh_file == b.mesh_file &&
           a.texture_file == b.texture_file && a.color_type == b.color_type && a.source_type == b.source_type &&
           a.merge_depends == b.merge_depends && a.model_property == b.model_property;
}

namespace {

// "model_type" and "color_type": the integers 0 and 1 only.
void readZeroOrOne(const jsonxx::json_variant& source, const char* key, int& field)
{
    // Starts outside the accepted pair, so if readInt sets nothing, field keeps its value. A
    // stored 2 is dropped in the same way: a field holding 1 stays 1.
    int value = -1;
    jsonfields::readInt(source, key, value);
    if (value == 0 || value == 1) {
        field = value;
    }
}

} // namespace
} // namespace nl

namespace jsonxx {

using namespace nl::jsonfields;

void value_binding<nl::ModelPropertyData>::store(json_variant& target, const nl::ModelPropertyData& source)
{
    json_variant built(json_kind::object);
    built["point_count"] = json_variant(source.point_count);
    built["density"] = json_variant(source.density);
    built["vertex_count"] = json_variant(source.vertex_count);
    built["face_count"] = json_variant(source.face_count);
    // Widening a float to double is exact, so the stored number loses nothing here.
    built["mesh_quality"] = json_variant(static_cast<double>(source.mesh_quality));
    // The target is replaced only once the object is complete; an exception while building leaves
    // it as it was.
    target = std::move(built);
}

void value_binding<nl::ModelPropertyData>::load(const json_variant& source, nl::ModelPropertyData& target)
{
    readInt(source, "point_count", target.point_count);
    readInt(source, "density", target.density);
    readInt(source, "vertex_count", target.vertex_count);
    readInt(source, "face_count", target.face_count);
    readNumber(source, "mesh_quality", target.mesh_quality);
}

void value_binding<nl::MergeDependency>::store(json_variant& target, const nl::MergeDependency& source)
{
    json_variant built(json_kind::object);
    built["node"] = json_variant(source.node);
    json_variant pose(json_kind::array);
    for (double value : source.pose) {
        pose.push_back(json_variant(value));
    }
    built["pose"] = std::move(pose);
    target = std::move(built);
}

void value_binding<nl::MergeDependency>::load(const json_variant& source, nl::MergeDependency& target)
{
    readText(source, "node", target.node);
    const json_variant* pose = member(source, "pose");
    if (pose && pose->is_array()) {
        const auto& array = pose->get_array();
        // The pose takes the length of the array, whatever it is; the 16 values of a full matrix
        // are not enforced here.
        target.pose.resize(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            array[i].convert_to(target.pose[i]); // "json value type must be float"
        }
    }
}

void value_binding<nl::ModelSubProjectData>::store(json_variant& target, const nl::ModelSubProjectData& source)
{
    json_variant built(json_kind::object);
    built["version"] = json_variant(source.version);
    built["guid"] = json_variant(source.guid);
    built["edit_time"] = json_variant(source.edit_time);
    built["size"] = int64Value(source.size);
    built["model_type"] = json_variant(source.model_type);
    built["fuse_file"] = json_variant(source.fuse_file);
    built["mesh_file"] = json_variant(source.mesh_file);
    built["texture_file"] = json_variant(source.texture_file);
    built["color_type"] = json_variant(source.color_type);
    built["source_type"] = json_variant(source.source_type);
    json_variant merge(json_kind::array);
    // The entries are written in list order and read back by index, so the order of the sources
    // survives a save and a load.
    for (const nl::MergeDependency& entry : source.merge_depends) {
        merge.push_back(json_variant(entry));
    }
    built["merge_depends"] = std::move(merge);
    built["model_property"] = json_variant(source.model_property);
    target = std::move(built);
}

void value_binding<nl::ModelSubProjectData>::load(const json_variant& source, nl::ModelSubProjectData& target)
{
    readText(source, "version", target.version);
    readText(source, "guid", target.guid);
    readText(source, "edit_time", target.edit_time);
    readInt64(source, "size", target.size);
    readInt(source, "source_type", target.source_type);
    // Any other number leaves the target's value, so a fresh target given 5 remains a point-cloud
    // model (0).
    nl::readZeroOrOne(source, "model_type", target.model_type);
    readText(source, "fuse_file", target.fuse_file);
    readText(source, "mesh_file", target.mesh_file);
    readText(source, "texture_file", target.texture_file);
    nl::readZeroOrOne(source, "color_type", target.color_type);
    // Without an object under this key the statistics already in the target stay.
    if (const json_variant* stats = member(source, "model_property"); stats && stats->is_object()) {
        value_binding<nl::ModelPropertyData>::load(*stats, target.model_property);
    }
    const json_variant* merge = member(source, "merge_depends");
    // A missing or differently typed list leaves the target's entries, whereas an empty array
    // clears them.
    if (merge && merge->is_array()) {
        const auto& array = merge->get_array();
        target.merge_depends.resize(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            value_binding<nl::MergeDependency>::load(array[i], target.merge_depends[i]);
        }
    }
}

} // namespace jsonxx

/*
 * Compares project records field by field and turns them into JSON and back. The two list helpers
 * and the node binding call each other: a node stores or loads its own fields, then hands its
 * child list to a helper, which comes back to the binding once per child, so a whole tree is
 * handled by recursion. The root record uses the same helpers for its top-level nodes.
 */
#include "NaloProjectData.h"

#include "ProjectJsonFields.h"

namespace nl {

// Comparing childs calls this operator again for each child, so whole subtrees are compared and
// the order of children matters.
bool operator==(const ProjectNodeData& a, const ProjectNodeData& b)
{
    return a.guid == b.guid && a.name == b.name && a.type == b.type && a.childs == b.childs;
}

bool operator==(const NaloProjectData& a, const NaloProjectData& b)
{
    return a.version == b.version && a.guid == b.guid && a.name == b.name && a.edit_time == b.edit_time &&
           a.size == b.size && a.model_pointcloud_count == b.model_pointcloud_count &&
           a.model_mesh_count == b.model_mesh_count && a.nodes == b.nodes && a.scan_scene == b.scan_scene;
}

namespace {

void loadNodeList(const jsonxx::json_variant& source, const char* key, std::vector<ProjectNodeData>& list)
{
    // A missing key or a value that is not an array leaves the list untouched, while an empty
    // array clears it. Entries already in the list are kept by the resize and loaded over, so
    // fields absent from the JSON keep their earlier values; pass an empty list for a clean
    // result.
    const jsonxx::json_variant* value = jsonfields::member(source, key);
    if (!value || !value->is_array()) {
        return;
    }
    const auto& array = value->get_array();
    list.resize(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        jsonxx::value_binding<ProjectNodeData>::load(array[i], list[i]);
    }
}

jsonxx::json_variant storeNodeList(const std::vector<ProjectNodeData>& list)
{
    // The array kind is set before the loop, so a node without children is stored with an empty
    // array.
    jsonxx::json_variant array(jsonxx::json_kind::array);
    for (const ProjectNodeData& node : list) {
        array.push_back(jsonxx::json_variant(node));
    }
    return array;
}

} // namespace
} // namespace nl

namespace jsonxx {

void value_binding<nl::ProjectNodeData>::store(json_variant& target, const nl::ProjectNodeData& source)
{
    // The node list is built level by level by the recursion below; project
    // trees are a few levels deep.
    json_variant built(json_kind::object);
    built["guid"] = json_variant(source.guid);
    built["name"] = json_variant(source.name);
    built["type"] = json_variant(source.type);
    built["childs"] = nl::storeNodeList(source.childs);
    target = std::move(built);
}

void value_binding<nl::ProjectNodeData>::load(const json_variant& source, nl::ProjectNodeData& target)
{
    using namespace nl::jsonfields;
    readText(source, "guid", target.guid);
    readText(source, "name", target.name);
    readInt(source, "type", target.type);
    nl::loadNodeList(source, "childs", target.childs);
}

void value_binding<nl::NaloProjectData>::store(json_variant& target, const nl::NaloProjectData& source)
{
    json_variant built(json_kind::object);
    built["version"] = json_variant(source.version);
    built["guid"] = json_variant(source.guid);
    built["name"] = json_variant(source.name);
    built["edit_time"] = json_variant(source.edit_time);
    built["size"] = json_variant(source.size);
    built["model_pointcloud_count"] = json_variant(source.model_pointcloud_count);
    built["model_mesh_count"] = json_variant(source.model_mesh_count);
    built["nodes"] = nl::storeNodeList(source.nodes);
    built["scan_scene"] = json_variant(source.scan_scene);
    // The target is replaced only once the whole object is built, so an exception on the way
    // leaves it as it was.
    target = std::move(built);
}

void value_binding<nl::NaloProjectData>::load(const json_variant& source, nl::NaloProjectData& target)
{
    using namespace nl::jsonfields;
    readText(source, "version", target.version);
    readText(source, "guid", target.guid);
    readText(source, "name", target.name);
    readText(source, "edit_time", target.edit_time);
    readText(source, "size", target.size);
    readInt(source, "model_pointcloud_count", target.model_pointcloud_count);
    readInt(source, "model_mesh_count", target.model_mesh_count);
    nl::loadNodeList(source, "nodes", target.nodes);
    const json_variant* scene = member(source, "scan_scene");
    // This is the last step, so if converting the scene throws, the fields above have already been
    // loaded.
    if (scene && scene->is_object()) {
        scene->convert_to(target.scan_scene);
    }
}

} // namespace jsonxx

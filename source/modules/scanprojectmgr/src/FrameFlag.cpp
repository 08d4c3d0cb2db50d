/*
 * Compares the list of switched-off frame keys and carries it to and from a JSON object with the
 * single array "disabled_index", keeping the order.
 */
#include "FrameFlag.h"

#include "ProjectJsonFields.h"

namespace nl {

bool operator==(const FrameFlag& a, const FrameFlag& b)
{
    return a.disabled_index == b.disabled_index;
}

} // namespace nl

namespace jsonxx {

void value_binding<nl::FrameFlag>::store(json_variant& target, const nl::FrameFlag& source)
{
    json_variant built(json_kind::object);
    json_variant list(json_kind::array);
    for (const std::string& key : source.disabled_index) {
        list.push_back(json_variant(key));
    }
    built["disabled_index"] = std::move(list);
    target = std::move(built);
}

void value_binding<nl::FrameFlag>::load(const json_variant& source, nl::FrameFlag& target)
{
    const json_variant* list = nl::jsonfields::member(source, "disabled_index");
    if (list && list->is_array()) {
        const auto& array = list->get_array();
        // Sizing to the array first drops surplus old keys: a list of three loaded from an array
        // of one ends with one.
        target.disabled_index.resize(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            array[i].convert_to(target.disabled_index[i]); // "json value type must be string"
        }
    }
}

} // namespace jsonxx

/*
 * Groups the figures of one model, all starting at 0, with equality and a JSON binding, so that
 * the sub-project data holding them can compare, store and load them as one nested object.
 */
#pragma once

#include "json_variant.h"

namespace nl {

// The "model_property" object of a model sub-project's property file.
struct ModelPropertyData
{
    int point_count = 0;
    int density = 0;
    int vertex_count = 0;
    int face_count = 0;
    float mesh_quality = 0;
};

bool operator==(const ModelPropertyData& a, const ModelPropertyData& b);
inline bool operator!=(const ModelPropertyData& a, const ModelPropertyData& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
template <>
struct value_binding<nl::ModelPropertyData>
{
    static void store(json_variant& target, const nl::ModelPropertyData& source);
    static void load(const json_variant& source, nl::ModelPropertyData& target);
};
} // namespace jsonxx

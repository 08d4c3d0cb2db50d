#pragma once

#include "json_variant.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace jsonxx {

template <>
struct value_binding<double>
{
    static void store(json_variant& target, double source) { target = json_variant(source); }
    static void load(const json_variant& source, double& target) { source.convert_to(target); }
};

template <>
struct value_binding<std::string>
{
    static void store(json_variant& target, const std::string& source)
    {
        target = json_variant(source);
    }
    static void load(const json_variant& source, std::string& target)
    {
        source.convert_to(target);
    }
};

// An array, element by element. Loading from null gives an empty vector;
// any other non-array source fails on its first element. A load that fails
// part way leaves the vector resized and partly filled.
template <typename T, typename Alloc>
struct value_binding<std::vector<T, Alloc>>
{
    static void store(json_variant& target, const std::vector<T, Alloc>& source)
    {
        json_variant built(json_kind::array);
        built.get_array().reserve(source.size());
        for (std::size_t i = 0; i < source.size(); ++i) {
            value_binding<T>::store(built[i], source[i]);
        }
        target = std::move(built);
    }

    static void load(const json_variant& source, std::vector<T, Alloc>& target)
    {
        target.resize(source.size());
        for (std::size_t i = 0; i < target.size(); ++i) {
            value_binding<T>::load(source[i], target[i]);
        }
    }
};

// An object of string members. Loading keeps the entries already in the map
// (a name present there keeps its value); every member must be a string.
template <typename Compare, typename Alloc>
struct value_binding<std::map<std::string, std::string, Compare, Alloc>>
{
    using map_type = std::map<std::string, std::string, Compare, Alloc>;

    static void store(json_variant& target, const map_type& source)
    {
        json_variant built(json_kind::object);
        for (const auto& entry : source) {
            built[entry.first] = json_variant(entry.second);
        }
        target = std::move(built);
    }

    static void load(const json_variant& source, map_type& target)
    {
        for (auto it = source.begin(); it != source.end(); ++it) {
            const std::string& name = it.key();
            std::string text;
            it.value().convert_to(text);
            target.emplace(name, std::move(text));
        }
    }
};

} // namespace jsonxx

/*
 * Maps a target path to an exporter file kind by cutting out the file name's suffix, lowering its
 * case and searching a small fixed table.
 */
#include "ModelFileSuffix.h"

#include <cctype>

namespace nl {

int modelFileSuffixFromPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A dot before nameStart belongs to a folder: in "v1.2/scan" the last dot is at 2 and
    // nameStart is 5, so there is no suffix.
    if (dot == std::string::npos || dot < nameStart) {
        return SUFFIX_PLY;
    }
    std::string suffix = path.substr(dot + 1);
    for (char& c : suffix) {
        // tolower is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes, hence the unsigned char cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    struct Entry
    {
        const char* text;
        int kind;
    };
    static const Entry kEntries[] = {
        {"ply", SUFFIX_PLY}, {"obj", SUFFIX_OBJ},   {"stl", SUFFIX_STL}, {"fbx", SUFFIX_FBX},
        {"gltf", SUFFIX_GLTF}, {"3mf", SUFFIX_3MF}, {"asc", SUFFIX_ASC},
    };
    for (const Entry& e : kEntries) {
        if (suffix == e.text) {
            return e.kind;
        }
    }
    return SUFFIX_PLY;
}

} // namespace nl

/*
 * Writes a mesh as a binary STL file in one forward pass. The mesh check comes before the file is
 * opened, so a refused mesh leaves an existing file at that path alone. Header, triangle count and
 * one 50-byte record per triangle then go through the same buffer. Nothing is patched afterwards,
 * so the count has to match the records that follow.
 */
#include "StlWriter.h"

#include "ByteOrder.h"
#include "FileWriteBuffer.h"
#include "ModelWriteChecks.h"
#include "TextScanner.h"

#include <cstdint>
#include <cstring>

namespace nl {
namespace modelio {

bool StlWriter::writeTriMesh(const DIZ::TriMesh& mesh, const std::string& path, const std::string& headerText,
                             std::string* error)
{
    if (!checkMeshForWrite(mesh, error)) {
        return false;
    }
    FileWriteBuffer out(path);
    if (!out.isOpenOr(error)) {
        return false;
    }
    std::string text = headerText;
    // The test ignores case, so "Solid part" becomes " Solid part" too. It runs before the cut to
    // 80 bytes, so the added space can push the last byte out of a full header.
    if (text.size() >= 5 && TextScanner::equalsNoCase(std::string_view(text.data(), 5), "solid")) {
        text.insert(text.begin(), ' ');
    }
    char header[80] = {};
    std::memcpy(header, text.data(), std::min<std::size_t>(text.size(), sizeof(header)));
    out.write(header, sizeof(header));
    unsigned char count[4];
    ByteOrder::store(count, static_cast<std::uint32_t>(mesh.GetTriangleCount()), true);
    out.write(count, sizeof(count));

    const std::vector<DIZ::Vector3f>& pos = *mesh.GetVertexList();
    const std::vector<DIZ::Triangle>& tris = *mesh.GetTriangleList();
    const bool haveNormals = mesh.HasTriangleNormal();
    const std::vector<DIZ::Vector3f>& normals = *mesh.GetTriangleNormalList();
    unsigned char record[50];
    for (std::size_t t = 0; t < tris.size() && !out.failed(); ++t) {
        const DIZ::Vector3f& a = pos[tris[t][0]];
        const DIZ::Vector3f& b = pos[tris[t][1]];
        const DIZ::Vector3f& c = pos[tris[t][2]];
        DIZ::Vector3f n;
        if (haveNormals) {
            n = normals[t];
        } else {
            // For corners running counter-clockwise seen from outside, this product points
            // outwards; swapping the two factors would flip the normal.
            n = DIZ::Vector3f((b.ToVector3() - a.ToVector3()).Cross(c.ToVector3() - a.ToVector3()).Normalized());
        }
        const float f[12] = {n.x, n.y, n.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
        for (int i = 0; i < 12; ++i) {
            ByteOrder::store(record + 4 * i, f[i], true);
        }
        // The twelve floats fill bytes 0 to 47. The last two bytes are the format's attribute byte
        // count, set here because record starts uninitialised.
        record[48] = 0;
        record[49] = 0;
        out.write(record, sizeof(record));
    }
    return out.finish(error);
}

} // namespace modelio
} // namespace nl

/*
 * Turns point clouds and triangle meshes into Wavefront OBJ text. Both writers check the model
 * first, then send their lines through a FileWriteBuffer and leave the final verdict to finish(),
 * so the loops over points and triangles merely stop early once the buffer has failed. A textured
 * mesh gets its material file written and finished before the .obj is opened. Faces come last and
 * refer to v, vt and vn lines by their position in the file, so the order in which those lines are
 * written is their numbering.
 */
#include "ObjWriter.h"

#include "FileWriteBuffer.h"
#include "ModelWriteChecks.h"
#include "PointCloud.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace nl {
namespace modelio {

namespace {

// OBJ and MTL are read line by line, so a line break inside a comment or a file name would start a
// new statement. Each break character becomes one space, so a CR LF pair leaves two spaces.
std::string oneLine(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return out;
}

void writeComment(FileWriteBuffer& out, const std::string& comment)
{
    if (!comment.empty()) {
        out.text("# " + oneLine(comment) + "\n");
    }
}

// Maps 0 to 255 onto 0 to 1, with a leading space because it continues a v line: 255 gives 1 and
// 51 gives 0.2.
void writeFraction(FileWriteBuffer& out, std::uint8_t c)
{
    out.put(' ');
    out.number(static_cast<float>(c) / 255.0f);
}

// A null color gives the plain three-number form. Alpha has no place in the x y z r g b form and
// is dropped.
void writeVertexLine(FileWriteBuffer& out, float x, float y, float z, const DIZ::Color4* color)
{
    out.text("v ");
    out.number(x);
    out.put(' ');
    out.number(y);
    out.put(' ');
    out.number(z);
    if (color != nullptr) {
        writeFraction(out, color->r);
        writeFraction(out, color->g);
        writeFraction(out, color->b);
    }
    out.put('\n');
}

void writeTriple(FileWriteBuffer& out, const char* key, float x, float y, float z)
{
    out.text(key);
    out.number(x);
    out.put(' ');
    out.number(y);
    out.put(' ');
    out.number(z);
    out.put('\n');
}

} // namespace

std::string ObjWriter::filePath(const std::string& dir, const std::string& name, const char* suffix)
{
    if (dir.empty()) {
        return name + suffix;
    }
    // Either kind of trailing separator is kept, so "out" and "out/" both give "out/scan.obj" for
    // the name "scan".
    const char last = dir.back();
    return dir + ((last == '/' || last == '\\') ? "" : "/") + name + suffix;
}

bool ObjWriter::writePointCloud(const DIZ::IPointCloud& cloud, const std::string& path, const std::string& comment,
                                std::string* error)
{
    // Checking before the buffer is created means that a rejected cloud does not touch the file at
    // path.
    if (!checkCloudForWrite(cloud, error)) {
        return false;
    }
    FileWriteBuffer out(path);
    if (!out.isOpenOr(error)) {
        return false;
    }
    writeComment(out, comment);
    const int count = cloud.GetPointCount();
    const bool withColor = cloud.HasColor();
    for (int i = 0; i < count && !out.failed(); ++i) {
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        const DIZ::Color4 c = withColor ? cloud.GetPointColor(i) : DIZ::Color4();
        writeVertexLine(out, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                        withColor ? &c : nullptr);
    }
    // Normals follow in a second pass over the same points, so the i-th vn line belongs to the
    // i-th v line.
    if (cloud.HasNormal()) {
        for (int i = 0; i < count && !out.failed(); ++i) {
            const DIZ::Vector3 n = cloud.GetPointNormal(i);
            writeTriple(out, "vn ", static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
        }
    }
    return out.finish(error);
}

bool ObjWriter::writeTriMesh(const DIZ::TriMesh& mesh, const std::string& dir, const std::string& name,
                             const std::string& textureFile, const std::string& comment, std::string* error)
{
    if (!checkMeshForWrite(mesh, error)) {
        return false;
    }
    const bool withMaterial = !textureFile.empty();
    if (withMaterial) {
        FileWriteBuffer mtl(filePath(dir, name, ".mtl"));
        if (!mtl.isOpenOr(error)) {
            return false;
        }
        writeComment(mtl, comment);
        // Renderers multiply map_Kd by Kd, so a white Kd leaves the texture colours unchanged.
        mtl.text("newmtl material_0\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n");
        mtl.text("map_Kd " + oneLine(textureFile) + "\n");
        if (!mtl.finish(error)) {
            return false;
        }
    }

    FileWriteBuffer out(filePath(dir, name, ".obj"));
    if (!out.isOpenOr(error)) {
        return false;
    }
    writeComment(out, comment);
    if (withMaterial) {
        out.text("mtllib " + oneLine(name) + ".mtl\n");
    }
    const std::vector<DIZ::Vector3f>& pos = *mesh.GetVertexList();
    const std::vector<DIZ::Color4>& col = *mesh.GetVertexColorList();
    const bool withColor = mesh.HasVertexColor();
    for (std::size_t i = 0; i < pos.size() && !out.failed(); ++i) {
        writeVertexLine(out, pos[i].x, pos[i].y, pos[i].z, withColor ? &col[i] : nullptr);
    }
    const bool withNormal = mesh.HasVertexNormal();
    if (withNormal) {
        for (const DIZ::Vector3f& n : *mesh.GetVertexNormalList()) {
            writeTriple(out, "vn ", n.x, n.y, n.z);
        }
    }

    // Texture coordinates: per corner (each distinct pair once), else per
    // vertex.
    const std::size_t triangleCount = mesh.GetTriangleList()->size();
    std::vector<std::uint32_t> cornerUv; // vt id (0-based) of every corner
    const bool perCorner = mesh.HasTriangleTexCoord();
    const bool perVertex = !perCorner && mesh.HasVertexTexCoord();
    if (perCorner) {
        const std::vector<DIZ::Vector2f>& uv = *mesh.GetTriangleTexcoordList();
        cornerUv.resize(uv.size());
        std::unordered_map<std::uint64_t, std::uint32_t> ids;
        ids.reserve(uv.size() / 2 + 1);
        for (std::size_t c = 0; c < uv.size(); ++c) {
            std::uint32_t bu = 0;
            std::uint32_t bv = 0;
            std::memcpy(&bu, &uv[c].u, 4);
            std::memcpy(&bv, &uv[c].v, 4);
            // The key is the exact bit pattern of both floats, so nothing is merged by rounding;
            // 0.0 and -0.0 stay two entries.
            const std::uint64_t key = (static_cast<std::uint64_t>(bu) << 32) | bv;
            // ids.size() is taken before the insertion, so a new pair gets the number of vt lines
            // written so far. Corners with the pairs A, B, A get ids 0, 1, 0 and cause two vt
            // lines.
            auto it = ids.emplace(key, static_cast<std::uint32_t>(ids.size()));
            if (it.second) {
                out.text("vt ");
                out.number(uv[c].u);
                out.put(' ');
                out.number(uv[c].v);
                out.put('\n');
            }
            cornerUv[c] = it.first->second;
        }
    } else if (perVertex) {
        for (const DIZ::Vector2f& t : *mesh.GetVertexTexcoordList()) {
            out.text("vt ");
            out.number(t.u);
            out.put(' ');
            out.number(t.v);
            out.put('\n');
        }
    }
    if (withMaterial) {
        out.text("usemtl material_0\n");
    }
    const std::vector<DIZ::Triangle>& tris = *mesh.GetTriangleList();
    for (std::size_t t = 0; t < triangleCount && !out.failed(); ++t) {
        out.put('f');
        for (int k = 0; k < 3; ++k) {
            // OBJ ids start at 1. Triangle (0, 1, 2) with normals but no texture coordinates
            // becomes "f 1//1 2//2 3//3"; with vertex texture coordinates as well, "f 1/1/1 2/2/2
            // 3/3/3". Only per-corner coordinates need an id of their own, found in cornerUv at 3
            // * t + k.
            const std::int64_t v = static_cast<std::int64_t>(tris[t][k]) + 1;
            out.put(' ');
            out.number(v);
            if (perCorner || perVertex) {
                out.put('/');
                out.number(perCorner ? static_cast<std::int64_t>(cornerUv[3 * t + k]) + 1 : v);
            }
            if (withNormal) {
                out.put('/');
                if (!perCorner && !perVertex) {
                    out.put('/');
                }
                out.number(v);
            }
        }
        out.put('\n');
    }
    return out.finish(error);
}

} // namespace modelio
} // namespace nl

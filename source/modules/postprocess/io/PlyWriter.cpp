/*
 * Writes a point cloud or a triangle mesh as a PLY file: a text header, then one record per vertex
 * and, for meshes, one per triangle. Both writers check the input, open a FileWriteBuffer, settle
 * which optional attributes are present, write the header from those flags and send the fields
 * through a RecordWriter, which hides the difference between text and binary. Header and records
 * must follow the same flags in the same order, since a PLY reader locates fields only by the
 * header's declarations. The buffer's finish gives the result.
 */
#include "PlyWriter.h"

#include "ByteOrder.h"
#include "FileWriteBuffer.h"
#include "ModelWriteChecks.h"
#include "PointCloud.h"

#include <cstdint>
#include <string>

namespace nl {
namespace modelio {

namespace {

// The text as one header line: line ends become spaces.
std::string headerSafe(const std::string& text)
{
    std::string out = text;
    // Each character is replaced by one space, so a "\r\n" pair leaves two spaces.
    for (char& c : out) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return out;
}

// A value outside the enum falls to little-endian, which matches RecordWriter: it writes text only
// for Ascii and big-endian only for BinaryBigEndian.
const char* formatLine(PlyEncoding e)
{
    switch (e) {
    case PlyEncoding::Ascii:
        return "format ascii 1.0\n";
    case PlyEncoding::BinaryBigEndian:
        return "format binary_big_endian 1.0\n";
    case PlyEncoding::BinaryLittleEndian:
    default:
        return "format binary_little_endian 1.0\n";
    }
}

// Must come first on an empty buffer, because "ply" and the format line have to open a PLY file.
// Point clouds pass withTexture false, so their textureFile is ignored.
void writeHeaderStart(FileWriteBuffer& out, const PlyWriteOptions& options, bool withTexture)
{
    out.text("ply\n");
    out.text(formatLine(options.encoding));
    if (!options.comment.empty()) {
        out.text("comment " + headerSafe(options.comment) + "\n");
    }
    if (withTexture && !options.textureFile.empty()) {
        out.text("comment TextureFile " + headerSafe(options.textureFile) + "\n");
    }
}

// The order has to match the u8 calls of the record loops, and withAlpha must be the flag those
// loops test, or every later field would be read shifted.
void writeColorProperties(FileWriteBuffer& out, bool withAlpha)
{
    out.text("property uchar red\nproperty uchar green\nproperty uchar blue\n");
    if (withAlpha) {
        out.text("property uchar alpha\n");
    }
}

// One record of a binary or ASCII element, built field by field.
class RecordWriter
{
public:
    RecordWriter(FileWriteBuffer& out, PlyEncoding encoding)
        : m_out(out), m_ascii(encoding == PlyEncoding::Ascii),
          m_little(encoding != PlyEncoding::BinaryBigEndian)
    {
    }

    void f(float v)
    {
        if (m_ascii) {
            separator();
            m_out.number(v);
        } else {
            append(v);
        }
    }
    void u8(std::uint8_t v)
    {
        if (m_ascii) {
            separator();
            m_out.number(static_cast<unsigned>(v));
        } else {
            append(v);
        }
    }
    void i32(std::int32_t v)
    {
        if (m_ascii) {
            separator();
            m_out.number(v);
        } else {
            append(v);
        }
    }
    // Closes the record and readies the writer for the next one. Text gets a line break; binary
    // records have no separator, so the gathered bytes just go out.
    void end()
    {
        if (m_ascii) {
            m_out.put('\n');
            m_first = true;
        } else {
            m_out.write(m_record, m_used);
            m_used = 0;
        }
    }

private:
    // Puts the space before a value instead of after it, so a line neither starts nor ends with
    // one.
    void separator()
    {
        if (!m_first) {
            m_out.put(' ');
        }
        m_first = false;
    }
    // Gathers binary fields in m_record so that the output buffer gets one write per record, not
    // one per field. The longest records here are 36 bytes for a vertex (eight floats, four colour
    // bytes) and 42 for a face (1 + 12 + 1 + 24 + 4), so the early flush only matters if longer
    // records are added.
    template <typename T>
    void append(T v)
    {
        if (m_used + sizeof(T) > sizeof(m_record)) {
            m_out.write(m_record, m_used);
            m_used = 0;
        }
        ByteOrder::store(m_record + m_used, v, m_little);
        m_used += sizeof(T);
    }

    FileWriteBuffer& m_out;
    bool m_ascii;
    bool m_little;
    bool m_first = true;
    unsigned char m_record[256];
    std::size_t m_used = 0;
};

// Finds out through the interface whether an alpha column is needed, stopping at the first point
// that is not opaque. A count of 0 gives false.
template <typename Cloud>
bool anyAlpha(const Cloud& cloud, int count)
{
    for (int i = 0; i < count; ++i) {
        if (cloud.GetPointColor(i).a != 255) {
            return true;
        }
    }
    return false;
}

} // namespace

bool PlyWriter::writePointCloud(const DIZ::IPointCloud& cloud, const std::string& path,
                                const PlyWriteOptions& options, std::string* error)
{
    // Null for any other IPointCloud implementation. The lists of a DIZ::PointCloud are walked
    // directly; otherwise each point is fetched through the interface.
    const auto* concrete = dynamic_cast<const DIZ::PointCloud*>(&cloud);
    // The check runs before the file is opened, so a refused cloud does not touch the path.
    if (!checkCloudForWrite(cloud, error)) {
        return false;
    }
    FileWriteBuffer out(path);
    if (!out.isOpenOr(error)) {
        return false;
    }
    const int count = cloud.GetPointCount();
    const bool withNormal = cloud.HasNormal();
    const bool withColor = cloud.HasColor();
    // Alpha is settled before the header, which must declare the column ahead of the first record.
    // A single alpha of 254 among opaque points gives every point an alpha byte.
    bool withAlpha = false;
    if (withColor) {
        if (concrete != nullptr) {
            for (const DIZ::Color4& c : *concrete->GetColorList()) {
                if (c.a != 255) {
                    withAlpha = true;
                    break;
                }
            }
        } else {
            withAlpha = anyAlpha(cloud, count);
        }
    }

    writeHeaderStart(out, options, false);
    out.text("element vertex " + std::to_string(count) + "\n");
    out.text("property float x\nproperty float y\nproperty float z\n");
    if (withNormal) {
        out.text("property float nx\nproperty float ny\nproperty float nz\n");
    }
    if (withColor) {
        writeColorProperties(out, withAlpha);
    }
    out.text("end_header\n");

    RecordWriter rec(out, options.encoding);
    if (concrete != nullptr) {
        const std::vector<float>& x = *concrete->GetCoordXList();
        const std::vector<float>& y = *concrete->GetCoordYList();
        const std::vector<float>& z = *concrete->GetCoordZList();
        // Binding these references reads no element; normals and colours are indexed only under
        // withNormal and withColor, so their lists may be empty.
        const std::vector<float>& nx = *concrete->GetNormalXList();
        const std::vector<float>& ny = *concrete->GetNormalYList();
        const std::vector<float>& nz = *concrete->GetNormalZList();
        const std::vector<DIZ::Color4>& col = *concrete->GetColorList();
        // Stops early once a write has failed; finish then reports it.
        for (int i = 0; i < count && !out.failed(); ++i) {
            rec.f(x[i]);
            rec.f(y[i]);
            rec.f(z[i]);
            if (withNormal) {
                rec.f(nx[i]);
                rec.f(ny[i]);
                rec.f(nz[i]);
            }
            if (withColor) {
                rec.u8(col[i].r);
                rec.u8(col[i].g);
                rec.u8(col[i].b);
                if (withAlpha) {
                    rec.u8(col[i].a);
                }
            }
            rec.end();
        }
    } else {
        for (int i = 0; i < count && !out.failed(); ++i) {
            const DIZ::Vector3 p = cloud.GetPointCoord(i);
            rec.f(static_cast<float>(p.x));
            rec.f(static_cast<float>(p.y));
            rec.f(static_cast<float>(p.z));
            if (withNormal) {
                const DIZ::Vector3 n = cloud.GetPointNormal(i);
                rec.f(static_cast<float>(n.x));
                rec.f(static_cast<float>(n.y));
                rec.f(static_cast<float>(n.z));
            }
            if (withColor) {
                const DIZ::Color4 c = cloud.GetPointColor(i);
                rec.u8(c.r);
                rec.u8(c.g);
                rec.u8(c.b);
                if (withAlpha) {
                    rec.u8(c.a);
                }
            }
            rec.end();
        }
    }
    return out.finish(error);
}

bool PlyWriter::writeTriMesh(const DIZ::TriMesh& mesh, const std::string& path, const PlyWriteOptions& options,
                             std::string* error)
{
    if (!checkMeshForWrite(mesh, error)) {
        return false;
    }
    FileWriteBuffer out(path);
    if (!out.isOpenOr(error)) {
        return false;
    }
    const int vertexCount = mesh.GetVertexCount();
    const int triangleCount = mesh.GetTriangleCount();
    const bool vNormal = mesh.HasVertexNormal();
    const bool vColor = mesh.HasVertexColor();
    const bool vTex = mesh.HasVertexTexCoord();
    const bool tTex = mesh.HasTriangleTexCoord();
    const bool tColor = mesh.HasTriangleColor();
    bool vAlpha = false;
    bool tAlpha = false;
    if (vColor) {
        for (const DIZ::Color4& c : *mesh.GetVertexColorList()) {
            if (c.a != 255) {
                vAlpha = true;
                break;
            }
        }
    }
    // Vertices and triangles have separate alpha flags, so one element can go without the column
    // while the other has it.
    if (tColor) {
        for (const DIZ::Color4& c : *mesh.GetTriangleColorList()) {
            if (c.a != 255) {
                tAlpha = true;
                break;
            }
        }
    }

    writeHeaderStart(out, options, true);
    out.text("element vertex " + std::to_string(vertexCount) + "\n");
    out.text("property float x\nproperty float y\nproperty float z\n");
    if (vNormal) {
        out.text("property float nx\nproperty float ny\nproperty float nz\n");
    }
    if (vColor) {
        writeColorProperties(out, vAlpha);
    }
    if (vTex) {
        out.text("property float texture_u\nproperty float texture_v\n");
    }
    out.text("element face " + std::to_string(triangleCount) + "\n");
    out.text("property list uchar int vertex_indices\n");
    if (tTex) {
        out.text("property list uchar float texcoord\n");
    }
    if (tColor) {
        writeColorProperties(out, tAlpha);
    }
    out.text("end_header\n");

    RecordWriter rec(out, options.encoding);
    const std::vector<DIZ::Vector3f>& pos = *mesh.GetVertexList();
    const std::vector<DIZ::Vector3f>& nor = *mesh.GetVertexNormalList();
    const std::vector<DIZ::Color4>& col = *mesh.GetVertexColorList();
    const std::vector<DIZ::Vector2f>& vuv = *mesh.GetVertexTexcoordList();
    for (int i = 0; i < vertexCount && !out.failed(); ++i) {
        rec.f(pos[i].x);
        rec.f(pos[i].y);
        rec.f(pos[i].z);
        if (vNormal) {
            rec.f(nor[i].x);
            rec.f(nor[i].y);
            rec.f(nor[i].z);
        }
        if (vColor) {
            rec.u8(col[i].r);
            rec.u8(col[i].g);
            rec.u8(col[i].b);
            if (vAlpha) {
                rec.u8(col[i].a);
            }
        }
        if (vTex) {
            rec.f(vuv[i].u);
            rec.f(vuv[i].v);
        }
        rec.end();
    }
    const std::vector<DIZ::Triangle>& tris = *mesh.GetTriangleList();
    const std::vector<DIZ::Vector2f>& tuv = *mesh.GetTriangleTexcoordList();
    const std::vector<DIZ::Color4>& tcol = *mesh.GetTriangleColorList();
    for (int t = 0; t < triangleCount && !out.failed(); ++t) {
        // A list starts with its length. The ids follow unchanged, as they count the vertex
        // records written above; an ASCII face of the first three vertices begins "3 0 1 2".
        rec.u8(3);
        rec.i32(tris[t][0]);
        rec.i32(tris[t][1]);
        rec.i32(tris[t][2]);
        if (tTex) {
            rec.u8(6);
            for (int k = 0; k < 3; ++k) {
                // Texture coordinates lie three per triangle: corner 1 of triangle 2 is entry 3 *
                // 2 + 1 = 7. The cast comes before the multiplication, so a large t cannot
                // overflow int. Two values for each of three corners make the list length 6.
                const DIZ::Vector2f& uv = tuv[3 * static_cast<std::size_t>(t) + k];
                rec.f(uv.u);
                rec.f(uv.v);
            }
        }
        if (tColor) {
            rec.u8(tcol[t].r);
            rec.u8(tcol[t].g);
            rec.u8(tcol[t].b);
            if (tAlpha) {
                rec.u8(tcol[t].a);
            }
        }
        rec.end();
    }
    return out.finish(error);
}

} // namespace modelio
} // namespace nl

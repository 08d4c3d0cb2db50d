/*
 * Turns STL data, binary or text, into a triangle mesh with one normal per triangle. read loads
 * the file and hands the bytes to readFromMemory, which picks the format from the size and the
 * first word and calls readBinary or readAscii. Both add triangles through addTriangle, so each
 * triangle gets three vertices of its own and equal corners are not merged. Problems come back as
 * a failure result with a message.
 */
#include "StlReader.h"

#include "ByteOrder.h"
#include "TextScanner.h"

#include "UtilFile.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nl {
namespace modelio {

namespace {

// 80 bytes of header text, then the 32-bit triangle count.
constexpr std::size_t kHeaderBytes = 84;
// Twelve floats (48 bytes) and two attribute bytes.
constexpr std::size_t kTriangleBytes = 50;
// Three vertices per triangle must fit the mesh's int ids.
constexpr std::uint64_t kMaxTriangles = static_cast<std::uint64_t>(INT_MAX) / 3;

// Keeps the lists in step: three vertices and one normal per triangle. base is taken before the
// pushes, so with 6 vertices present the new triangle is 6, 7, 8. p must point to three corners.
void addTriangle(DIZ::TriMesh& mesh, const DIZ::Vector3f* p, const DIZ::Vector3f& normal)
{
    std::vector<DIZ::Vector3f>& v = *mesh.GetVertexList();
    const int base = static_cast<int>(v.size());
    v.push_back(p[0]);
    v.push_back(p[1]);
    v.push_back(p[2]);
    mesh.GetTriangleList()->emplace_back(base, base + 1, base + 2);
    mesh.GetTriangleNormalList()->push_back(normal);
}

// The caller must have checked that 84 + 50 * count bytes are there; the loop reads without a
// further test.
ModelReadResult readBinary(const char* data, std::size_t size, std::uint64_t count)
{
    if (count == 0) {
        return ModelReadResult::failure("the binary STL file holds no triangles");
    }
    if (count > kMaxTriangles) {
        return ModelReadResult::failure("the binary STL file announces more triangles than a mesh can hold");
    }
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->SetHasTriangleNormal(true);
    mesh->Reserve(static_cast<int>(3 * count), static_cast<int>(count));
    mesh->GetTriangleNormalList()->reserve(static_cast<std::size_t>(count));
    const char* p = data + kHeaderBytes;
    for (std::uint64_t t = 0; t < count; ++t, p += kTriangleBytes) {
        // The normal comes first, f[0] to f[2], then the three corners. The stride of 50 skips the
        // two bytes after the floats.
        float f[12];
        for (int i = 0; i < 12; ++i) {
            f[i] = ByteOrder::load<float>(p + 4 * i, true);
        }
        const DIZ::Vector3f corners[3] = {{f[3], f[4], f[5]}, {f[6], f[7], f[8]}, {f[9], f[10], f[11]}};
        addTriangle(*mesh, corners, DIZ::Vector3f(f[0], f[1], f[2]));
    }
    (void)size;
    ModelReadResult r;
    r.mesh = std::move(mesh);
    return r;
}

// Takes exactly n numbers: a missing, bad or surplus token gives false.
bool readNumbers(std::string_view rest, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!TextScanner::parseFloat(TextScanner::firstToken(rest), out[i])) {
            return false;
        }
    }
    return TextScanner::firstToken(rest).empty();
}

ModelReadResult readAscii(const char* data, std::size_t size)
{
    TextScanner sc(data, data + size);
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->SetHasTriangleNormal(true);
    std::vector<DIZ::Vector3f> poly;
    DIZ::Vector3f normal;
    bool inFacet = false;
    bool ended = false;
    std::string_view line;
    std::size_t lineNo = 0;
    auto fail = [&](const std::string& what) {
        return ModelReadResult::failure(what + " in line " + std::to_string(lineNo) + " of the ASCII STL file");
    };
    while (sc.line(line)) {
        ++lineNo;
        std::string_view rest = line;
        const std::string kw = TextScanner::toLower(TextScanner::firstToken(rest));
        if (kw.empty()) {
            continue;
        }
        if (kw == "solid") {
            // Another solid needs its own endsolid, so a cut inside the second one is noticed
            // although the first was closed.
            ended = false;
        } else if (kw == "endsolid") {
            if (inFacet) {
                return fail("endsolid inside a facet");
            }
            ended = true;
        } else if (kw == "facet") {
            if (inFacet) {
                return fail("facet inside a facet");
            }
            inFacet = true;
            poly.clear();
            // Reset, so that a facet line without a normal does not keep the previous facet's.
            normal = DIZ::Vector3f();
            const std::string word = TextScanner::toLower(TextScanner::firstToken(rest));
            if (word == "normal") {
                float n[3];
                if (!readNumbers(rest, n, 3)) {
                    return fail("bad facet normal");
                }
                normal = DIZ::Vector3f(n[0], n[1], n[2]);
            } else if (!word.empty()) {
                return fail("bad facet line");
            }
        } else if (kw == "vertex") {
            float v[3];
            if (!inFacet || !readNumbers(rest, v, 3)) {
                return fail("bad vertex");
            }
            poly.emplace_back(v[0], v[1], v[2]);
        } else if (kw == "endfacet") {
            if (!inFacet) {
                return fail("endfacet without facet");
            }
            inFacet = false;
            // Fan around the first corner: four vertices give (0, 1, 2) and (0, 2, 3). Fewer than
            // three give no triangle, and writing k + 1 < size avoids an unsigned wrap on an empty
            // list.
            for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
                if (static_cast<std::uint64_t>(mesh->GetTriangleCount()) >= kMaxTriangles) {
                    return fail("too many triangles");
                }
                const DIZ::Vector3f corners[3] = {poly[0], poly[k], poly[k + 1]};
                addTriangle(*mesh, corners, normal);
            }
        } else if (kw == "outer" || kw == "endloop") {
            // loop brackets carry nothing
        } else {
            return fail("unexpected text '" + std::string(line.substr(0, 40)) + "'");
        }
    }
    if (!ended) {
        return ModelReadResult::failure("the ASCII STL file ends without endsolid (truncated)");
    }
    if (mesh->GetTriangleCount() == 0) {
        return ModelReadResult::failure("the STL file holds no triangles");
    }
    ModelReadResult r;
    r.mesh = std::move(mesh);
    return r;
}

// i never passes size, so size - i cannot wrap, and the length is tested before five characters
// are viewed. Only a prefix is compared; readAscii checks the whole word.
bool startsWithSolid(const char* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && TextScanner::isSpace(data[i])) {
        ++i;
    }
    return size - i >= 5 && TextScanner::equalsNoCase(std::string_view(data + i, 5), "solid");
}

} // namespace

ModelReadResult StlReader::read(const std::string& path)
{
    // Read without zero-filling a buffer first: large scans are hundreds of
    // megabytes.
    std::size_t size = 0;
    const std::unique_ptr<char[]> data(util::readFileBytes(path, size));
    if (!data || size == 0) {
        return ModelReadResult::failure("cannot read the file, or it is empty: " + path);
    }
    return readFromMemory(data.get(), size);
}

ModelReadResult StlReader::readFromMemory(const char* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        return ModelReadResult::failure("empty STL data");
    }
    std::uint64_t count = 0;
    std::uint64_t needed = 0;
    if (size >= kHeaderBytes) {
        count = ByteOrder::load<std::uint32_t>(data + 80, true);
        needed = kHeaderBytes + kTriangleBytes * count;
        // An exact fit decides for binary before the text is looked at, since a binary header may
        // also begin with "solid". One triangle needs 84 + 50 = 134 bytes.
        if (needed == size) {
            return readBinary(data, size, count);
        }
    }
    if (startsWithSolid(data, size)) {
        ModelReadResult ascii = readAscii(data, size);
        // The text error stands when the data is too short for binary. Otherwise it may be a
        // binary file with a "solid" header and extra bytes at the end, so that is tried next.
        if (ascii.ok() || size < kHeaderBytes || needed > size) {
            return ascii;
        }
        return readBinary(data, size, count);
    }
    if (size < kHeaderBytes) {
        return ModelReadResult::failure("the file is too short for a binary STL file");
    }
    // With 10 triangles announced, 584 bytes are needed; a file of 334 gives (334 - 84) / 50 = 5
    // in the message.
    if (needed > size) {
        return ModelReadResult::failure("the binary STL header announces " + std::to_string(count)
                                        + " triangles, the file holds only "
                                        + std::to_string((size - kHeaderBytes) / kTriangleBytes) + " (truncated)");
    }
    // Extra bytes after the triangles are tolerated.
    return readBinary(data, size, count);
}

} // namespace modelio
} // namespace nl

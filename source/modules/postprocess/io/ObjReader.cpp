/*
 * Turns OBJ text into a mesh or a point cloud in two stages. parseObj() goes through the lines
 * once and gathers flat lists in ObjData, then buildModel() checks the ids against the finished
 * lists and moves or copies the data into the model. Reading from a path adds a third step, which
 * looks into the material library for a texture name; problems there do not fail the read, they
 * only leave the texture reference empty.
 */
#include "ObjReader.h"

#include "TextScanner.h"
#include "TextureReference.h"

#include "UtilConfine.h"
#include "UtilFile.h"
#include "UtilPath.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nl {
namespace modelio {

namespace {

// 0-based ids of a face corner; -1: none.
struct Corner
{
    std::int32_t v = -1;
    std::int32_t vt = -1;
    std::int32_t vn = -1;
};

struct ObjData
{
    std::vector<DIZ::Vector3f> positions;
    // Parallel to positions: every vertex adds one entry, coloured or not, so the same index
    // serves both lists.
    std::vector<DIZ::Color4> colors;
    bool anyColor = false;
    std::vector<DIZ::Vector3f> normals;
    std::vector<DIZ::Vector2f> texcoords;
    std::vector<Corner> corners;          // of every face with 3 or more
    // Face f runs from its own start to the next one, or to the end of corners for the last face.
    // This holds only while corners contains nothing but accepted faces.
    std::vector<std::size_t> faceStarts;  // first corner of every face
    std::size_t triangleCount = 0;        // of the fans of all faces
    bool anyNormalRef = false;
    bool anyTexcoordRef = false;
    std::string mtllib;
    std::string firstMaterial;
};

// An OBJ id (1-based, or negative counting back from the end of the list
// so far) as a 0-based index; ids past the end are checked once the whole
// file is read.
bool parseId(std::string_view tok, std::size_t count, std::int32_t& out)
{
    std::int64_t i = 0;
    // Zero is not a valid OBJ id, and the limits make sure that a positive id still fits in 32
    // bits after the shift to 0-based.
    if (!TextScanner::parseInt(tok, i) || i == 0 || i > static_cast<std::int64_t>(INT_MAX)
        || i < -static_cast<std::int64_t>(INT_MAX)) {
        return false;
    }
    // With 8 entries read so far, "3" gives 2 and "-1" gives 7, while "-9" gives -1 and is refused
    // below. Negative ids depend on the count at this moment, so they have to be resolved while
    // parsing.
    const std::int64_t id = i > 0 ? i - 1 : static_cast<std::int64_t>(count) + i;
    if (id < 0) {
        return false;
    }
    out = static_cast<std::int32_t>(id);
    return true;
}

bool parseCorner(std::string_view tok, const ObjData& d, Corner& c)
{
    // Splits v, v/vt, v//vn or v/vt/vn. "5/2/7" gives 4, 1 and 6 in 0-based ids; "5//7" leaves vt
    // at -1. Without a slash, substr() up to npos takes the whole token.
    const std::size_t s1 = tok.find('/');
    if (!parseId(tok.substr(0, s1), d.positions.size(), c.v)) {
        return false;
    }
    if (s1 == std::string_view::npos) {
        return true;
    }
    const std::string_view rest = tok.substr(s1 + 1);
    const std::size_t s2 = rest.find('/');
    const std::string_view vt = rest.substr(0, s2);
    if (!vt.empty() && !parseId(vt, d.texcoords.size(), c.vt)) {
        return false;
    }
    if (s2 != std::string_view::npos) {
        const std::string_view vn = rest.substr(s2 + 1);
        if (!vn.empty() && !parseId(vn, d.normals.size(), c.vn)) {
            return false;
        }
    }
    return true;
}

// Up to max numbers from the rest of a line; false on a token that is no
// number.
int parseNumbers(std::string_view rest, float* out, int max, bool& ok)
{
    int n = 0;
    ok = true;
    while (true) {
        const std::string_view tok = TextScanner::firstToken(rest);
        if (tok.empty()) {
            break;
        }
        float v = 0.0f;
        if (!TextScanner::parseFloat(tok, v)) {
            ok = false;
            return n;
        }
        // Numbers beyond max are counted but not stored, so the result can exceed max. They are
        // still parsed, and a bad token among them fails the line too.
        if (n < max) {
            out[n] = v;
        }
        ++n;
    }
    return n;
}

DIZ::Color4 colorFromFractions(float r, float g, float b)
{
    return DIZ::Color4::Vector3ToColor4(DIZ::Vector3(r, g, b));
}

bool parseObj(const char* data, std::size_t size, ObjData& d, std::string& error)
{
    TextScanner sc(data, data + size);
    std::string_view line;
    std::size_t lineNo = 0;
    // Captures lineNo by reference, so the message names the line being parsed when it is called,
    // counted from 1.
    auto fail = [&](const char* what) {
        error = std::string(what) + " in line " + std::to_string(lineNo);
        return false;
    };
    while (sc.line(line)) {
        ++lineNo;
        std::string_view rest = line;
        const std::string_view kw = TextScanner::firstToken(rest);
        if (kw.empty() || kw[0] == '#') {
            continue;
        }
        if (kw == "v") {
            float v[7] = {};
            bool ok = false;
            const int n = parseNumbers(rest, v, 7, ok);
            if (!ok || n < 3) {
                return fail("bad vertex");
            }
            d.positions.emplace_back(v[0], v[1], v[2]);
            // Six or more numbers mean a position followed by a colour; with 3 to 5 only the
            // position is used.
            if (n >= 6) {
                d.anyColor = true;
                d.colors.push_back(colorFromFractions(v[3], v[4], v[5]));
            } else {
                // A default colour keeps colors in step with positions when only some vertices
                // have one.
                d.colors.emplace_back();
            }
        } else if (kw == "vn") {
            float v[3] = {};
            bool ok = false;
            if (parseNumbers(rest, v, 3, ok) < 3 || !ok) {
                return fail("bad normal");
            }
            d.normals.emplace_back(v[0], v[1], v[2]);
        } else if (kw == "vt") {
            float v[3] = {};
            bool ok = false;
            // One number is enough: the second stays 0 when missing, and a third is parsed but
            // dropped.
            if (parseNumbers(rest, v, 3, ok) < 1 || !ok) {
                return fail("bad texture coordinate");
            }
            d.texcoords.emplace_back(v[0], v[1]);
        } else if (kw == "f") {
            const std::size_t start = d.corners.size();
            while (true) {
                const std::string_view tok = TextScanner::firstToken(rest);
                if (tok.empty()) {
                    break;
                }
                Corner c;
                if (!parseCorner(tok, d, c)) {
                    return fail("bad face corner");
                }
                d.corners.push_back(c);
            }
            const std::size_t n = d.corners.size() - start;
            if (n < 3) {
                // Cutting the corners back also keeps the list contiguous; leftovers would
                // otherwise be counted as part of the preceding face.
                d.corners.resize(start); // a point or a line, no surface
                continue;
            }
            d.faceStarts.push_back(start);
            // A fan over n corners has n - 2 triangles, so a face with 5 corners adds 3.
            d.triangleCount += n - 2;
            if (d.triangleCount > static_cast<std::size_t>(INT_MAX)) {
                return fail("too many faces");
            }
        } else if (kw == "mtllib") {
            // The first mtllib line wins. The whole rest of the line is kept, since it may be one
            // name with spaces or several names; read() tries both readings.
            if (d.mtllib.empty()) {
                d.mtllib = std::string(TextScanner::trim(rest));
            }
        } else if (kw == "usemtl") {
            // The model carries a single texture reference, so only the first material used is
            // remembered to choose it.
            if (d.firstMaterial.empty()) {
                d.firstMaterial = std::string(TextScanner::trim(rest));
            }
        }
        if (d.positions.size() > static_cast<std::size_t>(INT_MAX)) {
            return fail("too many vertices");
        }
    }
    return true;
}

ModelReadResult buildModel(ObjData& d)
{
    // Signed counts let the -1 of an absent id compare as smaller than any count; against an
    // unsigned size it would turn into a huge number and be reported as out of range.
    const std::int64_t nv = static_cast<std::int64_t>(d.positions.size());
    const std::int64_t nt = static_cast<std::int64_t>(d.texcoords.size());
    const std::int64_t nn = static_cast<std::int64_t>(d.normals.size());
    if (nv == 0) {
        return ModelReadResult::failure("the OBJ file holds no vertices");
    }
    // Positive ids may point at entries that come later in the file, so the upper bounds can only
    // be checked here. Everything below indexes the lists without further tests and relies on this
    // loop. The messages add 1 to give the id as counted in the file.
    for (const Corner& c : d.corners) {
        if (c.v >= nv) {
            return ModelReadResult::failure("a face names vertex " + std::to_string(c.v + 1LL) + ", the file has "
                                            + std::to_string(nv));
        }
        if (c.vt >= nt) {
            return ModelReadResult::failure("a face names texture coordinate " + std::to_string(c.vt + 1LL)
                                            + ", the file has " + std::to_string(nt));
        }
        if (c.vn >= nn) {
            return ModelReadResult::failure("a face names normal " + std::to_string(c.vn + 1LL) + ", the file has "
                                            + std::to_string(nn));
        }
        d.anyNormalRef = d.anyNormalRef || c.vn >= 0;
        d.anyTexcoordRef = d.anyTexcoordRef || c.vt >= 0;
    }

    ModelReadResult result;
    if (d.faceStarts.empty()) {
        // Without faces nothing ties a normal to a vertex, so they are paired by order, and only
        // if there are equally many of both.
        const bool withNormal = d.normals.size() == d.positions.size();
        auto cloud = std::make_shared<DIZ::PointCloud>(withNormal, d.anyColor);
        cloud->Reserve(static_cast<int>(nv));
        for (std::size_t i = 0; i < d.positions.size(); ++i) {
            cloud->InsertPoint(d.positions[i].ToVector3(), withNormal ? d.normals[i].ToVector3() : DIZ::Vector3(),
                               d.colors[i]);
        }
        result.cloud = std::move(cloud);
        return result;
    }

    // From here on the lists of d are moved out, so d.positions must not be used again; nv still
    // holds the vertex count.
    auto mesh = std::make_shared<DIZ::TriMesh>(d.anyNormalRef, d.anyColor, false);
    *mesh->GetVertexList() = std::move(d.positions);
    if (d.anyColor) {
        *mesh->GetVertexColorList() = std::move(d.colors);
    }
    if (d.anyNormalRef) {
        mesh->GetVertexNormalList()->assign(static_cast<std::size_t>(nv), DIZ::Vector3f());
    }
    std::vector<DIZ::Triangle>& tris = *mesh->GetTriangleList();
    tris.reserve(d.triangleCount);
    std::vector<DIZ::Vector2f> uv;
    if (d.anyTexcoordRef) {
        uv.reserve(3 * d.triangleCount);
    }
    // Indexed only for a corner with a normal id. Such a corner has also set anyNormalRef, so the
    // list already has nv entries by then.
    std::vector<DIZ::Vector3f>& normals = *mesh->GetVertexNormalList();
    for (std::size_t f = 0; f < d.faceStarts.size(); ++f) {
        const std::size_t start = d.faceStarts[f];
        const std::size_t end = f + 1 < d.faceStarts.size() ? d.faceStarts[f + 1] : d.corners.size();
        for (std::size_t c = start; c < end; ++c) {
            const Corner& corner = d.corners[c];
            if (corner.vn >= 0) {
                // The mesh keeps one normal per vertex, while OBJ gives them per corner: if faces
                // name different normals for a vertex, the last one read stays. Vertices without
                // one keep the default value.
                normals[static_cast<std::size_t>(corner.v)] = d.normals[static_cast<std::size_t>(corner.vn)];
            }
        }
        // A fan around the first corner.
        for (std::size_t k = start + 1; k + 1 < end; ++k) {
            // A quad a b c d becomes (a, b, c) and (a, c, d), which keeps the winding of the face.
            const Corner* fan[3] = {&d.corners[start], &d.corners[k], &d.corners[k + 1]};
            tris.emplace_back(fan[0]->v, fan[1]->v, fan[2]->v);
            if (d.anyTexcoordRef) {
                for (const Corner* c : fan) {
                    // Texture coordinates are stored per triangle corner, three for each triangle
                    // in the order of tris. A corner without one gets a default entry, since
                    // skipping it would shift all that follow.
                    uv.push_back(c->vt >= 0 ? d.texcoords[static_cast<std::size_t>(c->vt)] : DIZ::Vector2f());
                }
            }
        }
    }
    if (d.anyTexcoordRef) {
        mesh->SetHasTriangleTexCoord(true);
        *mesh->GetTriangleTexcoordList() = std::move(uv);
    }
    result.mesh = std::move(mesh);
    return result;
}

// The file name of a map_Kd line after its options: numeric options take
// up to their count of numbers, the others one word each.
std::string mapFileName(std::string_view rest)
{
    struct Option
    {
        const char* name;
        int numbers; // 0: one word
    };
    static const Option kOptions[] = {
        {"-boost", 1}, {"-mm", 2}, {"-o", 3}, {"-s", 3}, {"-t", 3}, {"-texres", 1}, {"-bm", 1},
        {"-blendu", 0}, {"-blendv", 0}, {"-cc", 0}, {"-clamp", 0}, {"-imfchan", 0}, {"-type", 0},
    };
    while (true) {
        // Looks at the next word on a copy, so that rest still starts at the file name when the
        // word is no option. The name is then taken whole, spaces included: "-s 2 2 -bm 0.5 dark
        // wood.png" gives "dark wood.png".
        std::string_view probe = rest;
        const std::string_view tok = TextScanner::firstToken(probe);
        if (tok.size() < 2 || tok[0] != '-') {
            break;
        }
        rest = probe;
        const Option* option = nullptr;
        for (const Option& o : kOptions) {
            if (tok == o.name) {
                option = &o;
            }
        }
        if (option == nullptr) {
            // An unknown option is dropped alone; the word after it is judged afresh.
            continue;
        }
        if (option->numbers == 0) {
            TextScanner::firstToken(rest);
            continue;
        }
        for (int i = 0; i < option->numbers; ++i) {
            std::string_view next = rest;
            double number = 0.0;
            // Stops at the first word that is no number and leaves it in rest, so "-o 1 a.png"
            // takes just the 1 and keeps the name.
            if (!TextScanner::parseDouble(TextScanner::firstToken(next), number)) {
                break;
            }
            rest = next;
        }
    }
    return std::string(TextScanner::trim(rest));
}

} // namespace

// Returns the map of the wanted material as soon as it is found, or else the first map in the
// library. An empty material name never matches, so it leads to that first map as well. Material
// names are compared exactly, the map_Kd keyword without regard to case.
std::string ObjReader::textureFromMtl(const char* data, std::size_t size, const std::string& material)
{
    if (data == nullptr) {
        return {};
    }
    TextScanner sc(data, data + size);
    std::string_view line;
    std::string current;
    std::string first;
    while (sc.line(line)) {
        std::string_view rest = line;
        const std::string_view kw = TextScanner::firstToken(rest);
        if (kw == "newmtl") {
            current = std::string(TextScanner::trim(rest));
        } else if (TextScanner::equalsNoCase(kw, "map_Kd")) {
            const std::string file = mapFileName(rest);
            if (file.empty()) {
                continue;
            }
            if (!material.empty() && current == material) {
                return file;
            }
            if (first.empty()) {
                first = file;
            }
        }
    }
    return first;
}

// Has no path to look for a material library beside, so an mtllib line has no effect and
// textureReference stays empty.
ModelReadResult ObjReader::readFromMemory(const char* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        return ModelReadResult::failure("empty OBJ data");
    }
    ObjData d;
    std::string error;
    if (!parseObj(data, size, d, error)) {
        return ModelReadResult::failure(error);
    }
    return buildModel(d);
}

ModelReadResult ObjReader::read(const std::string& path)
{
    std::size_t size = 0;
    std::unique_ptr<char[]> data(util::readFileBytes(path, size));
    if (!data || size == 0) {
        return ModelReadResult::failure("cannot read the file, or it is empty: " + path);
    }
    ObjData d;
    std::string error;
    if (!parseObj(data.get(), size, d, error)) {
        return ModelReadResult::failure(error);
    }
    // ObjData holds copies and no views into the text, so the file bytes can go before the model
    // is built, which lowers the peak memory use.
    data.reset();
    const std::string mtllib = d.mtllib;
    const std::string materialName = d.firstMaterial;
    ModelReadResult result = buildModel(d);
    // From here on the geometry is complete, and each early return hands it back without a
    // texture.
    if (!result.ok() || mtllib.empty()) {
        return result;
    }

    // The material library: only inside the model's folder.
    const std::string folder = TextureReference::folderOf(path);
    std::string ref = TextureReference::normalize(mtllib);
    std::string mtlPath;
    if (!util::confinePath(folder, ref, mtlPath) || !util::fileExists(mtlPath)) {
        // mtllib may list several libraries: try the first name alone.
        std::string_view names = mtllib;
        // Replaces ref as well as mtlPath, because the library's folder is later derived from the
        // name that was accepted.
        ref = TextureReference::normalize(std::string(TextScanner::firstToken(names)));
        if (!util::confinePath(folder, ref, mtlPath) || !util::fileExists(mtlPath)) {
            return result;
        }
    }
    std::vector<char> mtl;
    if (util::readFileToVector(mtlPath, mtl) == 0) {
        return result;
    }
    const std::string map = textureFromMtl(mtl.data(), mtl.size(), materialName);
    if (map.empty()) {
        return result;
    }
    // map_Kd names are relative to the library's folder; make them relative
    // to the model's.
    const std::string mapRef = TextureReference::normalize(map);
    const std::string libDir = util::dirNameOf(ref);
    // A map with an absolute path or a drive letter does not depend on the library's folder, and a
    // library directly in the model's folder needs no prefix. Otherwise "mats/a.mtl" naming
    // "wood.png" gives "mats/wood.png".
    if (libDir.empty() || mapRef.empty() || mapRef[0] == '/' || (mapRef.size() > 1 && mapRef[1] == ':')) {
        result.textureReference = map;
    } else {
        result.textureReference = TextureReference::normalize(libDir + "/" + mapRef);
    }
    return result;
}

} // namespace modelio
} // namespace nl

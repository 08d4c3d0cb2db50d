/*
 * Parses PLY data, in ASCII or either binary byte order, into a point cloud or a triangle mesh.
 * The header becomes a list of elements whose properties are mapped to targets such as T_X or
 * T_INDICES; readBody then walks the elements in file order, taking values from a source and
 * handing them to a sink. Binary vertices without lists take a shorter path that copies column by
 * column. Targets must be assigned before the vertex columns are sized, and sizing must come
 * before reading. Vertex ids in faces are checked once the whole body has been read.
 */
#include "PlyReader.h"

#include "ByteOrder.h"
#include "TextScanner.h"

#include "UtilFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nl {
namespace modelio {

namespace {

enum class PlyType : unsigned char { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Bytes one value takes in binary data; strides, skips and size checks all rest on it.
std::size_t typeSize(PlyType t)
{
    switch (t) {
    case PlyType::Int8:
    case PlyType::UInt8:
        return 1;
    case PlyType::Int16:
    case PlyType::UInt16:
        return 2;
    case PlyType::Int32:
    case PlyType::UInt32:
    case PlyType::Float32:
        return 4;
    case PlyType::Float64:
    default:
        return 8;
    }
}

bool isIntegral(PlyType t)
{
    return t != PlyType::Float32 && t != PlyType::Float64;
}

// Accepts both the C-style names and the sized ones. An unknown name leaves t untouched and
// returns false, which parseHeader reports as a bad property line.
bool parseType(std::string_view s, PlyType& t)
{
    struct Entry
    {
        const char* name;
        PlyType type;
    };
    static const Entry kTypes[] = {
        {"char", PlyType::Int8},     {"int8", PlyType::Int8},       {"uchar", PlyType::UInt8},
        {"uint8", PlyType::UInt8},   {"short", PlyType::Int16},     {"int16", PlyType::Int16},
        {"ushort", PlyType::UInt16}, {"uint16", PlyType::UInt16},   {"int", PlyType::Int32},
        {"int32", PlyType::Int32},   {"uint", PlyType::UInt32},     {"uint32", PlyType::UInt32},
        {"float", PlyType::Float32}, {"float32", PlyType::Float32}, {"double", PlyType::Float64},
        {"float64", PlyType::Float64},
    };
    for (const Entry& e : kTypes) {
        if (s == e.name) {
            t = e.type;
            return true;
        }
    }
    return false;
}

enum class Format { Ascii, BinaryLE, BinaryBE };

// What a property's values are used for.
enum Target : unsigned char {
    // T_NONE marks a property that is read past but not stored. The order of the list matters:
    // colour tests use t >= T_R && t <= T_A, so no other target may come between those two.
    T_NONE,
    T_X, T_Y, T_Z,
    T_NX, T_NY, T_NZ,
    T_R, T_G, T_B, T_A,
    T_U, T_V,
    T_INDICES,
    T_TEXCOORD,
    T_COUNT
};

struct Property
{
    std::string name;
    PlyType type = PlyType::Float32; // scalar type, or the item type of a list
    bool isList = false;
    PlyType countType = PlyType::UInt8;
    Target target = T_NONE;
};

struct Element
{
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> props;

    bool hasList() const
    {
        return std::any_of(props.begin(), props.end(), [](const Property& p) { return p.isList; });
    }
    // Bytes of one item in binary form without lists; the least bytes of
    // one item with lists.
    std::size_t minBinaryBytes() const
    {
        // A list counts only with its length field, because it may be empty: x, y and z as float
        // plus a list with a uchar length give at least 13 bytes.
        std::size_t n = 0;
        for (const Property& p : props) {
            n += typeSize(p.isList ? p.countType : p.type);
        }
        return n;
    }
};

struct Header
{
    Format format = Format::Ascii;
    std::vector<Element> elements;
    std::string texture;
    std::size_t dataOffset = 0;
};

// Walks the header line by line and fills h. Each property line is attached to the element line
// before it, so the order of both describes the layout of the data. On failure h may be half
// filled and error says why.
bool parseHeader(const char* data, std::size_t size, Header& h, std::string& error)
{
    TextScanner sc(data, data + size);
    std::string_view line;
    if (!sc.line(line) || TextScanner::trim(line) != "ply") {
        error = "not a PLY file: the first line is not 'ply'";
        return false;
    }
    bool haveFormat = false;
    bool ended = false;
    while (sc.line(line)) {
        std::string_view rest = line;
        const std::string_view kw = TextScanner::firstToken(rest);
        if (kw.empty()) {
            continue;
        }
        if (kw == "format") {
            const std::string_view f = TextScanner::firstToken(rest);
            if (f == "ascii") {
                h.format = Format::Ascii;
            } else if (f == "binary_little_endian") {
                h.format = Format::BinaryLE;
            } else if (f == "binary_big_endian") {
                h.format = Format::BinaryBE;
            } else {
                error = "unknown PLY format '" + std::string(f) + "'";
                return false;
            }
            haveFormat = true;
        } else if (kw == "comment") {
            // Everything after the TextureFile word is kept, so a texture name may hold spaces.
            // The first such comment that gives a name wins.
            std::string_view words = rest;
            const std::string_view w = TextScanner::firstToken(words);
            if (TextScanner::equalsNoCase(w, "TextureFile") && h.texture.empty()) {
                h.texture = std::string(TextScanner::trim(words));
            }
        } else if (kw == "element") {
            Element e;
            e.name = std::string(TextScanner::firstToken(rest));
            std::int64_t count = -1;
            if (e.name.empty() || !TextScanner::parseInt(TextScanner::firstToken(rest), count) || count < 0) {
                error = "bad element line '" + std::string(line) + "'";
                return false;
            }
            e.count = static_cast<std::uint64_t>(count);
            h.elements.push_back(std::move(e));
        } else if (kw == "property") {
            if (h.elements.empty()) {
                error = "property line before any element";
                return false;
            }
            Property p;
            const std::string_view t1 = TextScanner::firstToken(rest);
            bool ok = false;
            if (t1 == "list") {
                p.isList = true;
                // The list syntax is length type, item type, name. The && chain takes the tokens
                // in that order, and a floating-point length type is refused.
                ok = parseType(TextScanner::firstToken(rest), p.countType) && isIntegral(p.countType)
                     && parseType(TextScanner::firstToken(rest), p.type);
            } else {
                ok = parseType(t1, p.type);
            }
            p.name = std::string(TextScanner::firstToken(rest));
            if (!ok || p.name.empty()) {
                error = "bad property line '" + std::string(line) + "'";
                return false;
            }
            h.elements.back().props.push_back(std::move(p));
        } else if (kw == "end_header") {
            ended = true;
            break;
        }
        // obj_info and unknown keywords carry nothing we use.
    }
    if (!ended) {
        error = "the PLY header has no end_header line";
        return false;
    }
    if (!haveFormat) {
        error = "the PLY header has no format line";
        return false;
    }
    // The body starts right behind the end_header line, so it is located by where the scanner
    // stopped.
    h.dataOffset = static_cast<std::size_t>(sc.position() - data);
    return true;
}

// Matches names exactly, with case. Several spellings share a target: texture_s and s count as u,
// texture_t and t as v.
Target vertexTarget(const std::string& name)
{
    struct Entry
    {
        const char* name;
        Target target;
    };
    static const Entry kNames[] = {
        {"x", T_X}, {"y", T_Y}, {"z", T_Z},
        {"nx", T_NX}, {"ny", T_NY}, {"nz", T_NZ},
        {"normal_x", T_NX}, {"normal_y", T_NY}, {"normal_z", T_NZ},
        {"red", T_R}, {"green", T_G}, {"blue", T_B}, {"alpha", T_A},
        {"r", T_R}, {"g", T_G}, {"b", T_B}, {"a", T_A},
        {"diffuse_red", T_R}, {"diffuse_green", T_G}, {"diffuse_blue", T_B}, {"diffuse_alpha", T_A},
        {"texture_u", T_U}, {"texture_v", T_V}, {"texture_s", T_U}, {"texture_t", T_V},
        {"u", T_U}, {"v", T_V}, {"s", T_U}, {"t", T_V},
    };
    for (const Entry& e : kNames) {
        if (name == e.name) {
            return e.target;
        }
    }
    return T_NONE;
}

// Colours and the two known lists are all a face can contribute. An index list with floating-point
// items is ignored rather than rounded.
Target faceTarget(const Property& p)
{
    if (p.isList) {
        if (p.name == "vertex_indices" || p.name == "vertex_index") {
            return isIntegral(p.type) ? T_INDICES : T_NONE;
        }
        if (p.name == "texcoord") {
            return T_TEXCOORD;
        }
        return T_NONE;
    }
    if (p.name == "red" || p.name == "diffuse_red") return T_R;
    if (p.name == "green" || p.name == "diffuse_green") return T_G;
    if (p.name == "blue" || p.name == "diffuse_blue") return T_B;
    if (p.name == "alpha" || p.name == "diffuse_alpha") return T_A;
    return T_NONE;
}

// Assigns targets; a group that is not complete (nx without nz, red
// without blue ...) is dropped. Scalar targets only once each.
void assignTargets(Element& e, bool isVertex, bool present[T_COUNT])
{
    // Ends up telling which targets survive; later code reads it to size columns and to decide
    // what the model carries.
    std::fill(present, present + T_COUNT, false);
    for (Property& p : e.props) {
        Target t = isVertex ? (p.isList ? T_NONE : vertexTarget(p.name)) : faceTarget(p);
        // The first property with a target keeps it. If red is followed by diffuse_red, the second
        // becomes T_NONE, so two properties never write the same column.
        if (t != T_NONE && present[t]) {
            t = T_NONE;
        }
        p.target = t;
        if (t != T_NONE) {
            present[t] = true;
        }
    }
    // nx and ny without nz are both dropped. That is why later code may test present[T_NX] alone
    // for all three normals, present[T_R] for the colour and present[T_U] for the texture
    // coordinates.
    auto dropGroup = [&](std::initializer_list<Target> group) {
        bool all = true;
        for (Target t : group) {
            all = all && present[t];
        }
        if (all) {
            return;
        }
        for (Property& p : e.props) {
            for (Target t : group) {
                if (p.target == t) {
                    p.target = T_NONE;
                }
            }
        }
        for (Target t : group) {
            present[t] = false;
        }
    };
    dropGroup({T_NX, T_NY, T_NZ});
    dropGroup({T_R, T_G, T_B});
    dropGroup({T_U, T_V});
    // Alpha has no storage of its own: without red, green and blue the colour list stays empty,
    // and writing alpha into it would go out of bounds.
    if (!present[T_R]) {
        for (Property& p : e.props) {
            if (p.target == T_A) {
                p.target = T_NONE;
            }
        }
        present[T_A] = false;
    }
}

// Brings a colour value to 0 to 255 according to its stored type. Floating-point values are taken
// as fractions, so 0.5 gives 127.5 and rounds to 128; 16-bit values are divided by 257, so 65535
// gives 255. Other integers are only clamped.
std::uint8_t colorByte(double v, PlyType t)
{
    double scaled = v;
    if (t == PlyType::Float32 || t == PlyType::Float64) {
        scaled = v * 255.0;
    } else if (t == PlyType::Int16 || t == PlyType::UInt16) {
        scaled = v / 257.0;
    }
    // Written as a negated test so that NaN also ends up as 0; it must not reach lround, whose
    // result for NaN is unspecified.
    if (!(scaled > 0.0)) {
        return 0;
    }
    if (scaled >= 255.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(std::lround(scaled));
}

// Each of the eight types fits a double exactly, 32-bit integers included, so one return type
// serves them all. The byte order plays no part for single bytes.
double loadAsDouble(const char* p, PlyType t, bool little)
{
    switch (t) {
    case PlyType::Int8:
        return static_cast<std::int8_t>(*p);
    case PlyType::UInt8:
        return static_cast<std::uint8_t>(*p);
    case PlyType::Int16:
        return ByteOrder::load<std::int16_t>(p, little);
    case PlyType::UInt16:
        return ByteOrder::load<std::uint16_t>(p, little);
    case PlyType::Int32:
        return ByteOrder::load<std::int32_t>(p, little);
    case PlyType::UInt32:
        return ByteOrder::load<std::uint32_t>(p, little);
    case PlyType::Float32:
        return ByteOrder::load<float>(p, little);
    case PlyType::Float64:
    default:
        return ByteOrder::load<double>(p, little);
    }
}

// Vertex values held as one array per coordinate. This lets binary data be copied one property at
// a time, and lets a point cloud take the arrays over by move.
struct VertexData
{
    std::size_t count = 0;
    bool present[T_COUNT] = {};
    std::vector<float> x, y, z, nx, ny, nz, u, v;
    std::vector<DIZ::Color4> color;

    // present must be final before this call, since the optional columns get memory only when it
    // names them. Writing to an unsized column would be out of bounds.
    void resize(std::size_t n)
    {
        count = n;
        x.resize(n);
        y.resize(n);
        z.resize(n);
        if (present[T_NX]) {
            nx.resize(n);
            ny.resize(n);
            nz.resize(n);
        }
        if (present[T_R]) {
            color.resize(n);
        }
        if (present[T_U]) {
            u.resize(n);
            v.resize(n);
        }
    }
    // Null for targets without a float column, such as colours and T_NONE; callers use that to
    // decide whether to try the colour channels next.
    std::vector<float>* floatColumn(Target t)
    {
        switch (t) {
        case T_X: return &x;
        case T_Y: return &y;
        case T_Z: return &z;
        case T_NX: return &nx;
        case T_NY: return &ny;
        case T_NZ: return &nz;
        case T_U: return &u;
        case T_V: return &v;
        default: return nullptr;
        }
    }
    // Index into Color4 for a colour target. Anything other than red, green or blue maps to 3, so
    // callers must test the T_R to T_A range first.
    static int colorChannel(Target t) { return t == T_R ? 0 : t == T_G ? 1 : t == T_B ? 2 : 3; }
};

// Column extraction from binary items of fixed size.
template <typename T>
void extractFloats(const char* p, std::size_t stride, std::size_t count, bool little, float* out)
{
    // p starts at this property in the first item and advances by the size of a whole item: in
    // items of float x, y, z, the y values are read at bytes 4, 16, 28.
    for (std::size_t i = 0; i < count; ++i, p += stride) {
        out[i] = static_cast<float>(ByteOrder::load<T>(p, little));
    }
}

// Picks the type once per column, so that the loop over the items does not have to branch on it.
void extractFloatColumn(const char* p, std::size_t stride, std::size_t count, PlyType t, bool little, float* out)
{
    switch (t) {
    case PlyType::Int8: extractFloats<std::int8_t>(p, stride, count, little, out); break;
    case PlyType::UInt8: extractFloats<std::uint8_t>(p, stride, count, little, out); break;
    case PlyType::Int16: extractFloats<std::int16_t>(p, stride, count, little, out); break;
    case PlyType::UInt16: extractFloats<std::uint16_t>(p, stride, count, little, out); break;
    case PlyType::Int32: extractFloats<std::int32_t>(p, stride, count, little, out); break;
    case PlyType::UInt32: extractFloats<std::uint32_t>(p, stride, count, little, out); break;
    case PlyType::Float32: extractFloats<float>(p, stride, count, little, out); break;
    case PlyType::Float64: extractFloats<double>(p, stride, count, little, out); break;
    }
}

void extractColorColumn(const char* p, std::size_t stride, std::size_t count, PlyType t, bool little,
                        DIZ::Color4* out, int channel)
{
    // 8-bit colours need no scaling, so they skip the conversion through double.
    if (t == PlyType::UInt8) {
        for (std::size_t i = 0; i < count; ++i, p += stride) {
            out[i][channel] = static_cast<std::uint8_t>(*p);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += stride) {
        out[i][channel] = colorByte(loadAsDouble(p, t, little), t);
    }
}

// Sequential sources of values: binary (either byte order) and ASCII.
class BinarySource
{
public:
    BinarySource(const char* p, const char* end, bool little) : m_p(p), m_end(end), m_little(little) {}

    // Checks the length before it touches memory, and leaves the position unchanged on failure.
    bool value(PlyType t, double& out)
    {
        const std::size_t n = typeSize(t);
        if (remaining() < n) {
            return false;
        }
        out = loadAsDouble(m_p, t, m_little);
        m_p += n;
        return true;
    }
    // True when n values of type t can still follow.
    bool canHold(std::uint64_t n, PlyType t) const { return n <= remaining() / typeSize(t); }
    // Dividing the remaining bytes, instead of multiplying count by min, avoids overflow on a huge
    // announced count. Items that take no bytes pass with any count.
    bool canHoldItems(std::uint64_t count, const Element& e) const
    {
        const std::size_t min = e.minBinaryBytes();
        return min == 0 || count <= remaining() / min;
    }
    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    const char* position() const { return m_p; }
    // There is no check here: callers must have made sure that n bytes remain.
    void skip(std::size_t n) { m_p += n; }

private:
    const char* m_p;
    const char* m_end;
    bool m_little;
};

class AsciiSource
{
public:
    AsciiSource(const char* p, const char* end) : m_scanner(p, end) {}

    // The declared type decides how a token is parsed: integral types go through parseInt, the
    // others through parseDouble. An empty token means that the data has run out.
    bool value(PlyType t, double& out)
    {
        const std::string_view tok = m_scanner.token();
        if (tok.empty()) {
            return false;
        }
        if (isIntegral(t)) {
            std::int64_t i = 0;
            if (!TextScanner::parseInt(tok, i)) {
                return false;
            }
            out = static_cast<double>(i);
            return true;
        }
        return TextScanner::parseDouble(tok, out);
    }
    // Every value takes at least one character and one separator.
    bool canHold(std::uint64_t n, PlyType) const { return n <= (remaining() + 1) / 2; }
    bool canHoldItems(std::uint64_t count, const Element& e) const
    {
        // Three properties need 6 characters per item, less the very last separator: 17 characters
        // hold (17 + 1) / 6 = 3 items. A list counts with its length token alone.
        const std::size_t per = 2 * e.props.size();
        return per == 0 || count <= (remaining() + 1) / per;
    }
    std::size_t remaining() const { return m_scanner.remaining(); }

private:
    TextScanner m_scanner;
};

// Receivers of the values of one element.
struct SkipSink
{
    // Drops the values. They still have to be read, since ASCII items and items with lists have no
    // fixed size to jump over.
    void beginItem() {}
    void scalar(Target, PlyType, double) {}
    void list(Target, PlyType, const std::vector<double>&) {}
    bool endItem(std::string&) { return true; }
};

struct VertexSink
{
    VertexData& vd;
    // Advances once per item in endItem. It stays inside the columns because they were sized to
    // the same element count that readItems loops over.
    std::size_t index = 0;

    void beginItem() {}
    void scalar(Target t, PlyType type, double v)
    {
        if (std::vector<float>* col = vd.floatColumn(t)) {
            (*col)[index] = static_cast<float>(v);
        } else if (t >= T_R && t <= T_A) {
            vd.color[index][VertexData::colorChannel(t)] = colorByte(v, type);
        }
    }
    void list(Target, PlyType, const std::vector<double>&) {}
    bool endItem(std::string&)
    {
        ++index;
        return true;
    }
};

struct FaceData
{
    bool present[T_COUNT] = {};
    std::vector<DIZ::Triangle> triangles;
    std::vector<DIZ::Vector2f> texcoords; // 3 per triangle once anyTexcoord
    std::vector<DIZ::Color4> colors;      // 1 per triangle when present[T_R]
    bool anyTexcoord = false;
};

// Collects one face at a time and appends its triangles to fd in endItem. Waiting until then
// matters because the index list, texture coordinates and colour may come in any order within an
// item.
struct FaceSink
{
    FaceData& fd;
    std::vector<std::int64_t> ids;
    std::vector<float> uv;
    bool uvValid = false;
    DIZ::Color4 color;

    void beginItem()
    {
        ids.clear();
        uv.clear();
        uvValid = false;
        color = DIZ::Color4();
    }
    void scalar(Target t, PlyType type, double v)
    {
        if (t >= T_R && t <= T_A) {
            color[VertexData::colorChannel(t)] = colorByte(v, type);
        }
    }
    void list(Target t, PlyType, const std::vector<double>& values)
    {
        if (t == T_INDICES) {
            ids.resize(values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                const double d = values[i];
                // Anything that is not a vertex id (negative, beyond int)
                // becomes -1 and fails the check at the end.
                ids[i] = (d >= 0.0 && d <= static_cast<double>(INT_MAX)) ? static_cast<std::int64_t>(d) : -1;
            }
        } else if (t == T_TEXCOORD) {
            uv.assign(values.begin(), values.end());
        }
    }
    bool endItem(std::string&)
    {
        const std::size_t n = ids.size();
        // Faces of fewer than three corners, empty lists included, give no triangle and are not an
        // error.
        if (n < 3) {
            return true;
        }
        // Two numbers per corner are needed, so a quad must bring 8. Any other length counts as no
        // texture coordinates, and the face gets zeros once some face has had them.
        const bool withUv = uv.size() == 2 * n;
        if (withUv && !fd.anyTexcoord) {
            // The first face with texture coordinates: the faces before it
            // get zeros (kept only from here on, so that files without any
            // cost nothing).
            fd.anyTexcoord = true;
            fd.texcoords.assign(3 * fd.triangles.size(), DIZ::Vector2f());
        }
        // Makes a fan around the first corner: ids 4 5 6 7 8 become (4,5,6), (4,6,7) and (4,7,8).
        // Colour and texture coordinates are appended per triangle, which keeps those lists in
        // step with the triangles.
        for (std::size_t k = 1; k + 1 < n; ++k) {
            fd.triangles.emplace_back(static_cast<int>(ids[0]), static_cast<int>(ids[k]),
                                      static_cast<int>(ids[k + 1]));
            if (fd.anyTexcoord) {
                const std::size_t c[3] = {0, k, k + 1};
                for (std::size_t j : c) {
                    fd.texcoords.push_back(withUv ? DIZ::Vector2f(uv[2 * j], uv[2 * j + 1]) : DIZ::Vector2f());
                }
            }
            if (fd.present[T_R]) {
                fd.colors.push_back(color);
            }
        }
        return true;
    }
};

std::string truncatedMessage(const Element& e)
{
    return "the data of element '" + e.name + "' ends early (file truncated or count too large)";
}

template <class Source, class Sink>
bool readItems(Source& src, const Element& e, Sink& sink, std::string& error)
{
    if (!src.canHoldItems(e.count, e)) {
        error = "element '" + e.name + "' announces " + std::to_string(e.count)
                + " items, more than the remaining data can hold";
        return false;
    }
    std::vector<double> values;
    for (std::uint64_t i = 0; i < e.count; ++i) {
        sink.beginItem();
        for (const Property& p : e.props) {
            double v = 0.0;
            // For a list this reads the length, otherwise the value itself. Properties without a
            // target are read too, because the next value starts where this one ends.
            if (!src.value(p.isList ? p.countType : p.type, v)) {
                error = truncatedMessage(e);
                return false;
            }
            if (!p.isList) {
                if (p.target != T_NONE) {
                    sink.scalar(p.target, p.type, v);
                }
                continue;
            }
            // Beyond 2^53 a length is no exact count, and far more than any
            // data can hold.
            if (!(v >= 0.0) || v != std::floor(v) || v > 9007199254740992.0) {
                error = "element '" + e.name + "' has a list with a bad length";
                return false;
            }
            const std::uint64_t n = static_cast<std::uint64_t>(v);
            // Must come before the resize: a corrupt length such as 4000000000 would otherwise ask
            // for gigabytes of memory.
            if (!src.canHold(n, p.type)) {
                error = "a list of element '" + e.name + "' runs past the end of the data";
                return false;
            }
            values.resize(static_cast<std::size_t>(n));
            for (std::uint64_t j = 0; j < n; ++j) {
                if (!src.value(p.type, values[static_cast<std::size_t>(j)])) {
                    error = truncatedMessage(e);
                    return false;
                }
            }
            if (p.target != T_NONE) {
                sink.list(p.target, p.type, values);
            }
        }
        if (!sink.endItem(error)) {
            return false;
        }
    }
    return true;
}

// Vertex element of fixed size in binary: column by column.
bool readVertexColumns(BinarySource& src, const Element& e, VertexData& vd, bool little, std::string& error)
{
    // Without lists the least size is the exact size, so it serves as the distance from one item
    // to the next.
    const std::size_t stride = e.minBinaryBytes();
    if (stride == 0 || e.count > src.remaining() / stride) {
        error = "element 'vertex' announces " + std::to_string(e.count)
                + " vertices, more than the remaining data can hold";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(e.count);
    const char* base = src.position();
    std::size_t offset = 0;
    for (const Property& p : e.props) {
        // The columns must already hold count entries, since data() is written to directly.
        // readFromMemory sizes them for binary files whose vertex element has no list.
        if (std::vector<float>* col = vd.floatColumn(p.target)) {
            extractFloatColumn(base + offset, stride, count, p.type, little, col->data());
        } else if (p.target >= T_R && p.target <= T_A) {
            extractColorColumn(base + offset, stride, count, p.type, little, vd.color.data(),
                               VertexData::colorChannel(p.target));
        }
        // Advances for ignored properties too, since they take up room in each item.
        offset += typeSize(p.type);
    }
    src.skip(stride * count);
    return true;
}

template <class Source>
bool readBody(Source& src, Header& h, VertexData& vd, FaceData& fd, bool little, std::string& error)
{
    // Only the first element of each name is used, matching the choice in readFromMemory. A later
    // one with the same name is skipped like an unknown element; its properties still have T_NONE.
    bool vertexDone = false;
    bool faceDone = false;
    for (Element& e : h.elements) {
        if (e.name == "vertex" && !vertexDone) {
            vertexDone = true;
            // Decided at compile time, because readVertexColumns takes only a BinarySource and the
            // call would not compile for AsciiSource.
            if constexpr (std::is_same<Source, BinarySource>::value) {
                if (!e.hasList()) {
                    if (!readVertexColumns(src, e, vd, little, error)) {
                        return false;
                    }
                    continue;
                }
            }
            if (!src.canHoldItems(e.count, e)) {
                error = "element 'vertex' announces " + std::to_string(e.count)
                        + " vertices, more than the remaining data can hold";
                return false;
            }
            // Reached for ASCII and for vertices with lists, whose columns readFromMemory has not
            // sized. The check above ties the count to the amount of data left, so a false count
            // cannot cause a huge allocation.
            vd.resize(static_cast<std::size_t>(e.count));
            VertexSink sink{vd};
            if (!readItems(src, e, sink, error)) {
                return false;
            }
        } else if (e.name == "face" && !faceDone) {
            faceDone = true;
            FaceSink sink{fd, {}, {}, false, DIZ::Color4()};
            // Caps the reservation at one face per 16 remaining bytes, so that a false count
            // cannot reserve huge memory. If the cap is too low, the vector simply grows.
            const std::size_t guess = std::min<std::uint64_t>(e.count, src.remaining() / 16);
            fd.triangles.reserve(guess);
            if (!readItems(src, e, sink, error)) {
                return false;
            }
        } else {
            if constexpr (std::is_same<Source, BinarySource>::value) {
                if (!e.hasList()) {
                    const std::size_t size = e.minBinaryBytes();
                    if (size != 0 && e.count > src.remaining() / size) {
                        error = truncatedMessage(e);
                        return false;
                    }
                    // Items of fixed size can be jumped over in one step; an element without
                    // properties has size 0 and moves nothing.
                    src.skip(size * static_cast<std::size_t>(e.count));
                    continue;
                }
            }
            // ASCII items without properties hold no values, so looping over their announced count
            // would only cost time.
            if (e.props.empty()) {
                continue;
            }
            SkipSink sink;
            if (!readItems(src, e, sink, error)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

ModelReadResult PlyReader::read(const std::string& path)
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

// Works in a fixed order: header, choice of elements, targets, sizing, body, checks, and then the
// model. Each failure returns before a cloud or mesh is created.
ModelReadResult PlyReader::readFromMemory(const char* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        return ModelReadResult::failure("empty PLY data");
    }
    Header h;
    std::string error;
    if (!parseHeader(data, size, h, error)) {
        return ModelReadResult::failure(error);
    }

    Element* vertexElement = nullptr;
    Element* faceElement = nullptr;
    for (Element& e : h.elements) {
        if (e.name == "vertex" && vertexElement == nullptr) {
            vertexElement = &e;
        } else if (e.name == "face" && faceElement == nullptr) {
            faceElement = &e;
        }
    }
    if (vertexElement == nullptr) {
        return ModelReadResult::failure("the PLY file has no vertex element");
    }
    // Triangles store their vertex ids as int, so vertices beyond INT_MAX could not be named.
    if (vertexElement->count > static_cast<std::uint64_t>(INT_MAX)
        || (faceElement != nullptr && faceElement->count > static_cast<std::uint64_t>(INT_MAX))) {
        return ModelReadResult::failure("the PLY file announces more elements than a model can hold");
    }

    VertexData vd;
    assignTargets(*vertexElement, true, vd.present);
    if (!vd.present[T_X] || !vd.present[T_Y] || !vd.present[T_Z]) {
        return ModelReadResult::failure("the PLY vertex element lacks x, y or z");
    }
    FaceData fd;
    if (faceElement != nullptr) {
        assignTargets(*faceElement, false, fd.present);
    }
    // Binary vertex columns are written straight into the lists.
    if (h.format != Format::Ascii && !vertexElement->hasList()) {
        const std::size_t stride = vertexElement->minBinaryBytes();
        const std::size_t avail = size - h.dataOffset;
        if (vertexElement->count > avail / stride) {
            return ModelReadResult::failure("element 'vertex' announces " + std::to_string(vertexElement->count)
                                            + " vertices, more than the data can hold");
        }
        vd.resize(static_cast<std::size_t>(vertexElement->count));
    }

    const char* body = data + h.dataOffset;
    const char* end = data + size;
    bool ok = false;
    if (h.format == Format::Ascii) {
        AsciiSource src(body, end);
        ok = readBody(src, h, vd, fd, true, error);
    } else {
        const bool little = h.format == Format::BinaryLE;
        BinarySource src(body, end, little);
        ok = readBody(src, h, vd, fd, little, error);
    }
    if (!ok) {
        return ModelReadResult::failure(error);
    }
    if (vd.count == 0) {
        return ModelReadResult::failure("the PLY file holds no vertices");
    }
    // Counted again after the fans are made: one polygon may give many triangles, so the earlier
    // limit on the face count is not enough.
    if (fd.triangles.size() > static_cast<std::size_t>(INT_MAX)) {
        return ModelReadResult::failure("the PLY file holds more triangles than a mesh can hold");
    }
    // Done only now because the vertex element may follow the faces in the file. It also catches
    // the -1 that FaceSink stores for ids out of range.
    const std::int64_t vertexCount = static_cast<std::int64_t>(vd.count);
    for (const DIZ::Triangle& t : fd.triangles) {
        for (int k = 0; k < 3; ++k) {
            if (t[k] < 0 || t[k] >= vertexCount) {
                return ModelReadResult::failure("a face names vertex " + std::to_string(t[k])
                                                + ", the file has " + std::to_string(vertexCount) + " vertices");
            }
        }
    }

    ModelReadResult result;
    result.textureReference = h.texture;
    const bool withNormal = vd.present[T_NX];
    const bool withColor = vd.present[T_R];
    // A face element alone does not make a mesh: if no face gave a triangle, the vertices become a
    // point cloud and vertex texture coordinates are left out.
    if (fd.triangles.empty()) {
        // The cloud keeps one list per coordinate, as VertexData does, so the columns are moved
        // instead of copied.
        auto cloud = std::make_shared<DIZ::PointCloud>(withNormal, withColor);
        *cloud->GetCoordXList() = std::move(vd.x);
        *cloud->GetCoordYList() = std::move(vd.y);
        *cloud->GetCoordZList() = std::move(vd.z);
        if (withNormal) {
            *cloud->GetNormalXList() = std::move(vd.nx);
            *cloud->GetNormalYList() = std::move(vd.ny);
            *cloud->GetNormalZList() = std::move(vd.nz);
        }
        if (withColor) {
            *cloud->GetColorList() = std::move(vd.color);
        }
        result.cloud = std::move(cloud);
        return result;
    }

    const bool withTex = vd.present[T_U];
    auto mesh = std::make_shared<DIZ::TriMesh>(withNormal, withColor, withTex);
    // The mesh stores whole vectors, so the separate columns are woven together here by copying.
    std::vector<DIZ::Vector3f>& pos = *mesh->GetVertexList();
    pos.resize(vd.count);
    for (std::size_t i = 0; i < vd.count; ++i) {
        pos[i] = DIZ::Vector3f(vd.x[i], vd.y[i], vd.z[i]);
    }
    if (withNormal) {
        std::vector<DIZ::Vector3f>& nor = *mesh->GetVertexNormalList();
        nor.resize(vd.count);
        for (std::size_t i = 0; i < vd.count; ++i) {
            nor[i] = DIZ::Vector3f(vd.nx[i], vd.ny[i], vd.nz[i]);
        }
    }
    if (withColor) {
        *mesh->GetVertexColorList() = std::move(vd.color);
    }
    if (withTex) {
        std::vector<DIZ::Vector2f>& uv = *mesh->GetVertexTexcoordList();
        uv.resize(vd.count);
        for (std::size_t i = 0; i < vd.count; ++i) {
            uv[i] = DIZ::Vector2f(vd.u[i], vd.v[i]);
        }
    }
    *mesh->GetTriangleList() = std::move(fd.triangles);
    // FaceSink built this list in step with the triangles, as it did the colours below: 2
    // triangles come with 6 texture coordinates and 2 colours.
    if (fd.anyTexcoord) {
        mesh->SetHasTriangleTexCoord(true);
        *mesh->GetTriangleTexcoordList() = std::move(fd.texcoords);
    }
    if (fd.present[T_R]) {
        mesh->SetHasTriangleColor(true);
        *mesh->GetTriangleColorList() = std::move(fd.colors);
    }
    result.mesh = std::move(mesh);
    return result;
}

} // namespace modelio
} // namespace nl

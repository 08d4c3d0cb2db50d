/*
 * Turns a triangle mesh into the node tree of an FBX document and passes it to FbxFile for
 * writing. Small helpers add the fixed sections in front; write() then adds the geometry, model,
 * material and optional texture objects and links them by id in the Connections section. The large
 * arrays are not copied into the tree: their nodes hold a count and a function that puts out the
 * values when the file is written, so the lists behind them must live until then.
 */
#include "FbxMeshWriter.h"

#include "FbxFile.h"
#include "FbxNode.h"
#include "FileWriteBuffer.h"
#include "ModelWriteChecks.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace nl {

namespace {

// Each object needs an id of its own within the file, because Connections refers to objects by
// these numbers alone. Id 0 is left out, as it stands for the scene's root node.
constexpr std::int64_t kDocumentId = 1000000;
constexpr std::int64_t kGeometryId = 1000001;
constexpr std::int64_t kModelId = 1000002;
constexpr std::int64_t kMaterialId = 1000003;
constexpr std::int64_t kTextureId = 1000004;
constexpr std::int64_t kVideoId = 1000005;

// Object names in binary FBX: "name\0\1Class".
std::string objectName(const std::string& name, const char* cls)
{
    std::string out = name;
    // The two separator bytes are pushed singly; appended as a C string they would be lost, since
    // the text would end at the null byte.
    out.push_back('\0');
    out.push_back('\1');
    out += cls;
    return out;
}

// The order of calls in this and the following helpers is the order of the top-level records in
// the file.
void addHeaderExtension(std::vector<std::unique_ptr<FbxNode>>& root)
{
    auto ext = std::make_unique<FbxNode>("FBXHeaderExtension");
    ext->childInt32("FBXHeaderVersion", 1003);
    // Takes the same constant that FbxFile writes into the file head, so the two version numbers
    // cannot differ.
    ext->childInt32("FBXVersion", static_cast<std::int32_t>(FbxFile::kVersion));
    ext->childInt32("EncryptionType", 0);
    // These fields spell out the same moment as FbxFile::kCreationTime, 1970-01-01 10:00:00:000. A
    // change to one needs a change to the other. Being fixed, they also keep the output
    // independent of the clock.
    FbxNode& time = ext->child("CreationTimeStamp");
    time.childInt32("Version", 1000);
    time.childInt32("Year", 1970);
    time.childInt32("Month", 1);
    time.childInt32("Day", 1);
    time.childInt32("Hour", 10);
    time.childInt32("Minute", 0);
    time.childInt32("Second", 0);
    time.childInt32("Millisecond", 0);
    ext->childString("Creator", "created by daluvex 3D");
    root.push_back(std::move(ext));

    auto fileId = std::make_unique<FbxNode>("FileId");
    // Added as raw bytes, since the id is binary data and not text.
    fileId->addRaw(FbxFile::kFileId);
    root.push_back(std::move(fileId));
    auto creation = std::make_unique<FbxNode>("CreationTime");
    creation->addString(FbxFile::kCreationTime);
    root.push_back(std::move(creation));
    auto creator = std::make_unique<FbxNode>("Creator");
    creator->addString("created by daluvex 3D");
    root.push_back(std::move(creator));
}

void addGlobalSettings(std::vector<std::unique_ptr<FbxNode>>& root)
{
    auto gs = std::make_unique<FbxNode>("GlobalSettings");
    gs->childInt32("Version", 1000);
    FbxNode& p = gs->child("Properties70");
    // Axis numbers are 0 for x, 1 for y and 2 for z, so the file declares y as up, z as front and
    // x as the coordinate axis, all with positive sign. The vertices are written without any
    // rotation, so this only states how they are to be read.
    p.property70("UpAxis", "int", "Integer", "").addInt32(1);
    p.property70("UpAxisSign", "int", "Integer", "").addInt32(1);
    p.property70("FrontAxis", "int", "Integer", "").addInt32(2);
    p.property70("FrontAxisSign", "int", "Integer", "").addInt32(1);
    p.property70("CoordAxis", "int", "Integer", "").addInt32(0);
    p.property70("CoordAxisSign", "int", "Integer", "").addInt32(1);
    p.property70("OriginalUpAxis", "int", "Integer", "").addInt32(1);
    p.property70("OriginalUpAxisSign", "int", "Integer", "").addInt32(1);
    // FBX counts this factor in centimetres, so 0.1 declares one file unit to be a millimetre.
    // Positions are written unscaled; changing the value changes the size at which other programs
    // import the model.
    p.property70("UnitScaleFactor", "double", "Number", "").addFloat64(0.1);
    p.property70("OriginalUnitScaleFactor", "double", "Number", "").addFloat64(0.1);
    p.property70("AmbientColor", "ColorRGB", "Color", "").addFloat64(0).addFloat64(0).addFloat64(0);
    p.property70("DefaultCamera", "KString", "", "").addString("Producer Perspective");
    p.property70("TimeMode", "enum", "", "").addInt32(11);
    p.property70("TimeSpanStart", "KTime", "Time", "").addInt64(0);
    p.property70("TimeSpanStop", "KTime", "Time", "").addInt64(46186158000LL);
    p.property70("CustomFrameRate", "double", "Number", "").addFloat64(-1.0);
    root.push_back(std::move(gs));
}

void addDocuments(std::vector<std::unique_ptr<FbxNode>>& root)
{
    auto docs = std::make_unique<FbxNode>("Documents");
    docs->childInt32("Count", 1);
    FbxNode& doc = docs->child("Document");
    doc.addInt64(kDocumentId).addString("").addString("Scene");
    FbxNode& p = doc.child("Properties70");
    p.property70("SourceObject", "object", "", "");
    p.property70("ActiveAnimStackName", "KString", "", "").addString("");
    // Names 0 as the id of the root node, the same 0 to which the model is connected later.
    doc.child("RootNode").addInt64(0);
    root.push_back(std::move(docs));
    root.push_back(std::make_unique<FbxNode>("References"));
}

void addDefinitions(std::vector<std::unique_ptr<FbxNode>>& root, bool withTexture)
{
    auto defs = std::make_unique<FbxNode>("Definitions");
    defs->childInt32("Version", 100);
    // Four object types are present in each file and two more with a texture. Texture and Video
    // stand last in the list, so taking the first 4 or 6 entries picks the right ones. The flag
    // must match the one that decides whether write() adds those two objects.
    const int objects = 4 + (withTexture ? 2 : 0);
    defs->childInt32("Count", objects);
    const char* types[] = {"GlobalSettings", "Model", "Geometry", "Material", "Texture", "Video"};
    for (int i = 0; i < objects; ++i) {
        defs->child("ObjectType").addString(types[i]).childInt32("Count", 1);
    }
    root.push_back(std::move(defs));
}

// Each distinct per-corner texture coordinate once, and every corner's
// index into that list.
void distinctCornerUvs(const std::vector<DIZ::Vector2f>& uv, std::vector<DIZ::Vector2f>& distinct,
                       std::vector<std::int32_t>& index)
{
    index.resize(uv.size());
    std::unordered_map<std::uint64_t, std::int32_t> ids;
    // Only a starting guess of about two corners per distinct pair; the map grows when there are
    // more.
    ids.reserve(uv.size() / 2 + 1);
    for (std::size_t c = 0; c < uv.size(); ++c) {
        std::uint32_t bu = 0;
        std::uint32_t bv = 0;
        // The key is made of the bit patterns of u (upper half) and v (lower half), so only
        // exactly equal floats are merged. 0.0 and -0.0 count as different, while NaNs with the
        // same bits are merged.
        std::memcpy(&bu, &uv[c].u, 4);
        std::memcpy(&bv, &uv[c].v, 4);
        // emplace changes nothing when the key exists, so the offered id counts only for a new
        // pair. Corners with A, B, A give the list A, B and the indices 0, 1, 0.
        const auto it = ids.emplace((static_cast<std::uint64_t>(bu) << 32) | bv,
                                    static_cast<std::int32_t>(distinct.size()));
        if (it.second) {
            distinct.push_back(uv[c]);
        }
        index[c] = it.first->second;
    }
}

// Adds the part that all layer elements share and returns the node, so that the caller can append
// the data arrays. mapping says what each entry belongs to, reference whether entries are read
// directly or through an index list.
FbxNode& layerElement(FbxNode& geometry, const char* name, const char* mapping, const char* reference)
{
    FbxNode& e = geometry.child(name);
    // The element's number among those of its type. There is one of each, so it is 0, and the
    // Layer node below refers to it by that number.
    e.addInt32(0);
    e.childInt32("Version", 101);
    e.childString("Name", "");
    e.childString("MappingInformationType", mapping);
    e.childString("ReferenceInformationType", reference);
    return e;
}

} // namespace

bool FbxMeshWriter::write(const DIZ::TriMesh& mesh, const std::string& path, const std::string& name,
                          const std::string& textureReference, const std::string& textureAbsolutePath,
                          std::string* error)
{
    // This check and the size check below come before the file is opened, so a refused mesh leaves
    // whatever is at the path untouched.
    if (!modelio::checkMeshForWrite(mesh, error)) {
        return false;
    }
    const std::vector<DIZ::Vector3f>& pos = *mesh.GetVertexList();
    const std::vector<DIZ::Triangle>& tris = *mesh.GetTriangleList();
    // Array lengths are 32-bit: 3 doubles per vertex, 4 per colour, 3
    // ids per triangle.
    if (pos.size() > static_cast<std::size_t>(INT_MAX / 4) || tris.size() > static_cast<std::size_t>(INT_MAX / 3)) {
        // With these limits the products below stay within a signed 32-bit int: 536870911 vertices
        // make 2147483644 colour values and 715827882 triangles make 2147483646 corners.
        if (error != nullptr) {
            *error = "the model is too large for an FBX 7.4 file";
        }
        return false;
    }
    const std::uint32_t vertexCount = static_cast<std::uint32_t>(pos.size());
    const std::uint32_t cornerCount = static_cast<std::uint32_t>(3 * tris.size());
    // The relative reference alone decides whether texture objects are written; an absolute path
    // without it is not used.
    const bool withTexture = !textureReference.empty();

    std::vector<std::unique_ptr<FbxNode>> root;
    addHeaderExtension(root);
    addGlobalSettings(root);
    addDocuments(root);
    addDefinitions(root, withTexture);

    auto objects = std::make_unique<FbxNode>("Objects");
    FbxNode& geom = objects->child("Geometry");
    geom.addInt64(kGeometryId).addString(objectName(name, "Geometry")).addString("Mesh");
    geom.child("Properties70");
    geom.childInt32("GeometryVersion", 124);
    // The count is stated apart from the function that writes the values, so the two must agree:
    // three numbers for each vertex here. The function captures the list by reference and gets its
    // output buffer only during FbxFile::write.
    geom.child("Vertices").addFloat64Array(3 * vertexCount, [&pos](modelio::FileWriteBuffer& out) {
        for (const DIZ::Vector3f& p : pos) {
            FbxNode::putFloat64(out, p.x);
            FbxNode::putFloat64(out, p.y);
            FbxNode::putFloat64(out, p.z);
        }
    });
    // The last corner of every polygon is stored as -(id + 1).
    geom.child("PolygonVertexIndex").addInt32Array(cornerCount, [&tris](modelio::FileWriteBuffer& out) {
        for (const DIZ::Triangle& t : tris) {
            FbxNode::putInt32(out, t[0]);
            FbxNode::putInt32(out, t[1]);
            // Triangle 4, 5, 6 is stored as 4, 5, -7. The extra 1 lets vertex 0 end a polygon too:
            // it becomes -1, whereas a plain minus sign would leave it 0.
            FbxNode::putInt32(out, -t[2] - 1);
        }
    });

    FbxNode* layer = nullptr;
    // Collects the name of each layer element as it is added; the Layer node at the end lists
    // exactly these.
    std::vector<const char*> layerTypes;
    if (mesh.HasVertexNormal()) {
        const std::vector<DIZ::Vector3f>& nor = *mesh.GetVertexNormalList();
        // One normal per vertex in the order of Vertices, so no index list is needed.
        layerElement(geom, "LayerElementNormal", "ByVertice", "Direct")
            .child("Normals")
            .addFloat64Array(3 * vertexCount, [&nor](modelio::FileWriteBuffer& out) {
                for (const DIZ::Vector3f& n : nor) {
                    FbxNode::putFloat64(out, n.x);
                    FbxNode::putFloat64(out, n.y);
                    FbxNode::putFloat64(out, n.z);
                }
            });
        layerTypes.push_back("LayerElementNormal");
    }
    if (mesh.HasVertexColor()) {
        const std::vector<DIZ::Color4>& col = *mesh.GetVertexColorList();
        layerElement(geom, "LayerElementColor", "ByVertice", "Direct")
            .child("Colors")
            .addFloat64Array(4 * vertexCount, [&col](modelio::FileWriteBuffer& out) {
                for (const DIZ::Color4& c : col) {
                    // Bytes become fractions from 0 to 1, so 255 is written as 1.0.
                    FbxNode::putFloat64(out, c.r / 255.0);
                    FbxNode::putFloat64(out, c.g / 255.0);
                    FbxNode::putFloat64(out, c.b / 255.0);
                    FbxNode::putFloat64(out, c.a / 255.0);
                }
            });
        layerTypes.push_back("LayerElementColor");
    }
    // Declared outside the branch because the array functions below refer to both lists, and they
    // run only when the tree is written at the end.
    std::vector<DIZ::Vector2f> uvs;
    std::vector<std::int32_t> uvIndex;
    if (mesh.HasTriangleTexCoord()) {
        distinctCornerUvs(*mesh.GetTriangleTexcoordList(), uvs, uvIndex);
        // Coordinates belong to corners here and not to vertices, so a vertex on a texture seam
        // can have several without being split. UVIndex follows the corner order of
        // PolygonVertexIndex.
        FbxNode& e = layerElement(geom, "LayerElementUV", "ByPolygonVertex", "IndexToDirect");
        // There are at most as many distinct pairs as corners, so the count is at most 2 *
        // 2147483646 = 4294967292, which still fits 32 bits unsigned.
        e.child("UV").addFloat64Array(static_cast<std::uint32_t>(2 * uvs.size()),
                                      [&uvs](modelio::FileWriteBuffer& out) {
                                          for (const DIZ::Vector2f& t : uvs) {
                                              FbxNode::putFloat64(out, t.u);
                                              FbxNode::putFloat64(out, t.v);
                                          }
                                      });
        e.child("UVIndex").addInt32Array(cornerCount, [&uvIndex](modelio::FileWriteBuffer& out) {
            for (std::int32_t i : uvIndex) {
                FbxNode::putInt32(out, i);
            }
        });
        layerTypes.push_back("LayerElementUV");
    } else if (mesh.HasVertexTexCoord()) {
        // Reached only without per-corner coordinates, so the geometry gets at most one UV
        // element.
        const std::vector<DIZ::Vector2f>& vuv = *mesh.GetVertexTexcoordList();
        layerElement(geom, "LayerElementUV", "ByVertice", "Direct")
            .child("UV")
            .addFloat64Array(2 * vertexCount, [&vuv](modelio::FileWriteBuffer& out) {
                for (const DIZ::Vector2f& t : vuv) {
                    FbxNode::putFloat64(out, t.u);
                    FbxNode::putFloat64(out, t.v);
                }
            });
        layerTypes.push_back("LayerElementUV");
    }
    // A single entry, 0, applies to the whole mesh and selects the first material connected to the
    // model.
    layerElement(geom, "LayerElementMaterial", "AllSame", "IndexToDirect")
        .child("Materials")
        .addInt32Array(1, [](modelio::FileWriteBuffer& out) { FbxNode::putInt32(out, 0); });
    layerTypes.push_back("LayerElementMaterial");
    // Comes after all layer elements, when the list of their types is complete. An element not
    // listed here would not belong to the layer.
    layer = &geom.child("Layer");
    layer->addInt32(0);
    layer->childInt32("Version", 100);
    for (const char* type : layerTypes) {
        FbxNode& le = layer->child("LayerElement");
        le.childString("Type", type);
        le.childInt32("TypedIndex", 0);
    }

    FbxNode& model = objects->child("Model");
    model.addInt64(kModelId).addString(objectName(name, "Model")).addString("Mesh");
    model.childInt32("Version", 232);
    FbxNode& mp = model.child("Properties70");
    mp.property70("DefaultAttributeIndex", "int", "Integer", "").addInt32(0);
    model.child("Shading").addBool(true);
    model.childString("Culling", "CullingOff");

    FbxNode& material = objects->child("Material");
    material.addInt64(kMaterialId).addString(objectName(name, "Material")).addString("");
    material.childInt32("Version", 102);
    material.childString("ShadingModel", "phong");
    material.childInt32("MultiLayer", 0);
    FbxNode& matp = material.child("Properties70");
    // White diffuse with factor 1, so a connected texture shows its colours unchanged.
    matp.property70("DiffuseColor", "Color", "", "A").addFloat64(1).addFloat64(1).addFloat64(1);
    matp.property70("DiffuseFactor", "Number", "", "A").addFloat64(1);
    matp.property70("AmbientColor", "Color", "", "A").addFloat64(0).addFloat64(0).addFloat64(0);
    matp.property70("SpecularColor", "Color", "", "A").addFloat64(0).addFloat64(0).addFloat64(0);

    if (withTexture) {
        FbxNode& tex = objects->child("Texture");
        tex.addInt64(kTextureId).addString(objectName(name, "Texture")).addString("");
        tex.childString("Type", "TextureVideoClip");
        tex.childInt32("Version", 202);
        tex.childString("TextureName", objectName(name, "Texture"));
        FbxNode& tp = tex.child("Properties70");
        tp.property70("UseMaterial", "bool", "", "").addInt32(1);
        // Refers to the Video object by name, so it must be built exactly like the name given to
        // that object below.
        tex.childString("Media", objectName(name, "Video"));
        // Both paths are stored, here and in the Video object, so that a reader can try the
        // relative one when the files have been moved together.
        tex.childString("FileName", textureAbsolutePath);
        tex.childString("RelativeFilename", textureReference);
        tex.child("ModelUVTranslation").addFloat64(0).addFloat64(0);
        tex.child("ModelUVScaling").addFloat64(1).addFloat64(1);
        tex.childString("Texture_Alpha_Source", "None");
        tex.child("Cropping").addInt32(0).addInt32(0).addInt32(0).addInt32(0);

        FbxNode& video = objects->child("Video");
        video.addInt64(kVideoId).addString(objectName(name, "Video")).addString("Clip");
        video.childString("Type", "Clip");
        FbxNode& vp = video.child("Properties70");
        vp.property70("Path", "KString", "XRefUrl", "").addString(textureAbsolutePath);
        vp.property70("RelPath", "KString", "XRefUrl", "").addString(textureReference);
        video.childInt32("UseMipMap", 0);
        video.childString("Filename", textureAbsolutePath);
        video.childString("RelativeFilename", textureReference);
    }
    root.push_back(std::move(objects));

    auto connections = std::make_unique<FbxNode>("Connections");
    // Each link names the child first and then its parent: the model hangs on the root node 0,
    // geometry and material on the model.
    connections->child("C").addString("OO").addInt64(kModelId).addInt64(0);
    connections->child("C").addString("OO").addInt64(kGeometryId).addInt64(kModelId);
    connections->child("C").addString("OO").addInt64(kMaterialId).addInt64(kModelId);
    if (withTexture) {
        // OP links an object to a property instead of a whole object, so the texture drives the
        // material's DiffuseColor. The video, which carries the image path, is attached to the
        // texture.
        connections->child("C").addString("OP").addInt64(kTextureId).addInt64(kMaterialId).addString("DiffuseColor");
        connections->child("C").addString("OO").addInt64(kVideoId).addInt64(kTextureId);
    }
    root.push_back(std::move(connections));

    auto takes = std::make_unique<FbxNode>("Takes");
    takes->childString("Current", "");
    root.push_back(std::move(takes));

    // The array functions run inside this call, while the mesh lists and the local UV lists are
    // still alive.
    return FbxFile::write(root, path, error);
}

} // namespace nl

/*
 * Reads and writes PLY, OBJ and STL models by handing each request to the matching nl::modelio
 * reader or writer and logging a warning when it fails. The general import and export functions
 * pick the format from the lower-cased file extension and forward to the per-format functions.
 * Imports pass through readLogged, and mesh imports that can carry a texture then go through
 * meshOf, which also resolves the texture reference. Exports check for a null model first, then
 * report the writer's result through logWrite. No state is kept between calls.
 */
#include "ModelParser.h"

#include "FileUtils.h"
#include "LogRecord.h"

#include "ObjReader.h"
#include "ObjWriter.h"
#include "PlyReader.h"
#include "PlyWriter.h"
#include "StlReader.h"
#include "StlWriter.h"
#include "TextureReference.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <cctype>

namespace AS {

namespace {

namespace mio = nl::modelio;

// Lower-cases the extension so that "Scan.PLY" and "scan.ply" choose the same branch. The callers
// compare with names that have no dot, so they rely on FileUtils::GetFileExtension leaving it out.
std::string lowerExtension(const std::string& path)
{
    std::string ext = FileUtils::GetFileExtension(path);
    for (char& c : ext) {
        // std::tolower is undefined for negative values other than EOF, which a plain char outside
        // ASCII can be, hence the step through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

// Takes the reader as a function pointer so that the three formats share one warning. The result
// is passed on even after a failure; callers look only at the mesh or cloud pointer in it and need
// no separate error check.
mio::ModelReadResult readLogged(const std::string& path, mio::ModelReadResult (*reader)(const std::string&))
{
    mio::ModelReadResult r = reader(path);
    if (!r.ok()) {
        NL_WARN << "Cannot read model '" << path << "': " << r.error;
    }
    return r;
}

std::string resolvedTexture(const std::string& path, const mio::ModelReadResult& r)
{
    std::string resolved;
    // An empty reference means that the model names no texture, so it skips the resolver and
    // causes no warning. A reference that fails to resolve costs only the texture: the mesh is
    // still returned, with an empty path.
    if (!r.textureReference.empty() && !mio::TextureReference::resolveImported(path, r.textureReference, resolved)) {
        NL_WARN << "Texture reference '" << r.textureReference << "' of '" << path << "' ignored";
        resolved.clear();
    }
    return resolved;
}

std::shared_ptr<DIZ::TriMesh> meshOf(const std::string& path, const mio::ModelReadResult& r, std::string& textureOut)
{
    // Cleared before the mesh test, so a failed import never leaves the caller with the texture
    // path of an earlier model.
    textureOut.clear();
    if (r.mesh == nullptr) {
        return nullptr;
    }
    textureOut = resolvedTexture(path, r);
    return r.mesh;
}

// Hands ok back unchanged, so an exporter can log and return in a single statement.
bool logWrite(bool ok, const std::string& path, const std::string& error)
{
    if (!ok) {
        NL_WARN << "Cannot write model '" << path << "': " << error;
    }
    return ok;
}

} // namespace

std::string ModelParser::FormatString(int format)
{
    switch (format) {
    case PLY: return "ply";
    case OBJ: return "obj";
    case STL: return "stl";
    default: return std::string();
    }
}

// A file that reads well but holds a mesh leaves cloud null, so the caller gets null without a
// warning from here.
std::shared_ptr<DIZ::PointCloud> ModelParser::ImportPointCloudPly(const std::string& path)
{
    return readLogged(path, &mio::PlyReader::read).cloud;
}

// Calls the reader directly rather than through readLogged, so probing a file logs no warning
// here. The probe reads the file through the same reader as the import, so a probe followed by an
// import reads it twice.
bool ModelParser::IsMeshPly(const std::string& path)
{
    return mio::PlyReader::read(path).mesh != nullptr;
}

std::shared_ptr<DIZ::TriMesh> ModelParser::ImportTriMeshPly(const std::string& path, std::string& textureOut)
{
    return meshOf(path, readLogged(path, &mio::PlyReader::read), textureOut);
}

std::shared_ptr<DIZ::PointCloud> ModelParser::ImportPointCloudObj(const std::string& path)
{
    return readLogged(path, &mio::ObjReader::read).cloud;
}

bool ModelParser::IsMeshObj(const std::string& path)
{
    return mio::ObjReader::read(path).mesh != nullptr;
}

std::shared_ptr<DIZ::TriMesh> ModelParser::ImportTriMeshObj(const std::string& path, std::string& textureOut)
{
    return meshOf(path, readLogged(path, &mio::ObjReader::read), textureOut);
}

// Has no texture output, unlike the PLY and OBJ versions, so it takes the mesh straight from the
// result instead of going through meshOf.
std::shared_ptr<DIZ::TriMesh> ModelParser::ImportTriMeshStl(const std::string& path)
{
    return readLogged(path, &mio::StlReader::read).mesh;
}

std::shared_ptr<DIZ::PointCloud> ModelParser::ImportPointCloud(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    if (ext == "ply") {
        return ImportPointCloudPly(path);
    }
    if (ext == "obj") {
        return ImportPointCloudObj(path);
    }
    NL_WARN << "No point cloud reader for '" << path << "'";
    return nullptr;
}

std::shared_ptr<DIZ::TriMesh> ModelParser::ImportTriMesh(const std::string& path, std::string& textureOut)
{
    // The STL branch and the unknown-extension path below do not touch textureOut, so it has to be
    // emptied here for them.
    textureOut.clear();
    const std::string ext = lowerExtension(path);
    if (ext == "ply") {
        return ImportTriMeshPly(path, textureOut);
    }
    if (ext == "obj") {
        return ImportTriMeshObj(path, textureOut);
    }
    if (ext == "stl") {
        return ImportTriMeshStl(path);
    }
    NL_WARN << "No mesh reader for '" << path << "'";
    return nullptr;
}

bool ModelParser::ExportPointCloud2Ply(const DIZ::IPointCloud* cloud, const std::string& path, bool /*reserved*/,
                                       bool binary, const std::string& comment)
{
    if (cloud == nullptr) {
        return false;
    }
    mio::PlyWriteOptions options;
    options.encoding = binary ? mio::PlyEncoding::BinaryLittleEndian : mio::PlyEncoding::Ascii;
    options.comment = comment;
    std::string error;
    // logWrite takes error by reference and its body runs only after the writer has returned, so
    // it sees the message whatever order the arguments are evaluated in.
    return logWrite(mio::PlyWriter::writePointCloud(*cloud, path, options, &error), path, error);
}

bool ModelParser::ExportPointCloud2Obj(const DIZ::IPointCloud* cloud, const std::string& path, bool /*reserved*/,
                                       bool /*binary*/, const std::string& comment)
{
    if (cloud == nullptr) {
        return false;
    }
    std::string error;
    return logWrite(mio::ObjWriter::writePointCloud(*cloud, path, comment, &error), path, error);
}

bool ModelParser::ExportPointCloud(const DIZ::IPointCloud* cloud, const std::string& path, bool reserved,
                                   const std::string& comment)
{
    const std::string ext = lowerExtension(path);
    if (ext == "ply") {
        // The extension cannot say whether PLY should be text or binary, so this route fixes it to
        // binary; text PLY needs a direct call to ExportPointCloud2Ply.
        return ExportPointCloud2Ply(cloud, path, reserved, true, comment);
    }
    if (ext == "obj") {
        return ExportPointCloud2Obj(cloud, path, reserved, false, comment);
    }
    NL_WARN << "No point cloud writer for '" << path << "'";
    return false;
}

bool ModelParser::ExportTriMesh2Ply(const DIZ::TriMesh* mesh, const std::string& path, const char* textureFile,
                                    const char* /*reservedFile*/, bool /*reserved*/, bool binary,
                                    const std::string& comment)
{
    if (mesh == nullptr) {
        return false;
    }
    mio::PlyWriteOptions options;
    options.encoding = binary ? mio::PlyEncoding::BinaryLittleEndian : mio::PlyEncoding::Ascii;
    options.comment = comment;
    // A std::string must not be assigned a null char pointer, so a null texture becomes the empty
    // text.
    options.textureFile = textureFile != nullptr ? textureFile : "";
    std::string error;
    return logWrite(mio::PlyWriter::writeTriMesh(*mesh, path, options, &error), path, error);
}

bool ModelParser::ExportTriMesh2Obj(const DIZ::TriMesh* mesh, const std::string& dir, const std::string& name,
                                    const char* textureFile, const char* /*reservedFile*/, bool /*reserved*/,
                                    bool /*binary*/, const std::string& comment)
{
    // The name forms the file name itself, so an empty one is refused together with a null mesh,
    // before the writer is called.
    if (mesh == nullptr || name.empty()) {
        return false;
    }
    std::string error;
    const bool ok = mio::ObjWriter::writeTriMesh(*mesh, dir, name, textureFile != nullptr ? textureFile : "",
                                                 comment, &error);
    // The writer takes folder and name separately, so the full path is put together here just for
    // the warning.
    return logWrite(ok, mio::ObjWriter::filePath(dir, name, ".obj"), error);
}

bool ModelParser::ExportTriMesh2Stl(const DIZ::TriMesh* mesh, const std::string& path, bool /*reserved*/,
                                    bool binary, const std::string& comment)
{
    if (mesh == nullptr) {
        return false;
    }
    // Refused before the writer is called, so a request for text STL leaves a file already at that
    // path untouched.
    if (!binary) {
        NL_WARN << "Text STL is not written; '" << path << "' not exported";
        return false;
    }
    std::string error;
    return logWrite(mio::StlWriter::writeTriMesh(*mesh, path, comment, &error), path, error);
}

bool ModelParser::ExportTriMesh(const DIZ::TriMesh* mesh, const std::string& path, const std::string& textureFile,
                                bool reserved, const std::string& comment)
{
    const std::string ext = lowerExtension(path);
    // The pointer refers to textureFile's own buffer, which outlives the calls below. Null stands
    // for no texture.
    const char* texture = textureFile.empty() ? nullptr : textureFile.c_str();
    if (ext == "ply") {
        return ExportTriMesh2Ply(mesh, path, texture, nullptr, reserved, true, comment);
    }
    if (ext == "obj") {
        // The OBJ writer wants folder and base name, so the path is split: "out/scan.obj" is
        // passed on with the name "scan".
        return ExportTriMesh2Obj(mesh, FileUtils::GetFilePath(path), FileUtils::GetFileNameNoExt(path), texture,
                                 nullptr, reserved, false, comment);
    }
    if (ext == "stl") {
        // The STL exporter has no texture parameter, so textureFile is dropped on this branch.
        return ExportTriMesh2Stl(mesh, path, reserved, true, comment);
    }
    NL_WARN << "No mesh writer for '" << path << "'";
    return false;
}

} // namespace AS

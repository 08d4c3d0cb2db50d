// glTF 2 and 3MF through Assimp's exporters.

#include "AssimpSceneBuilder.h"
#include "LogRecord.h"
#include "ModelExport.h"
#include "TextureReference.h"
#include "UtilFile.h"

#include <assimp/Exporter.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace nl {

namespace {

// A fresh hidden folder beside the model for Assimp to write into, removed
// with whatever is left in it. Assimp names the files it writes besides the
// model (the glTF buffer) after the model file, so the model keeps its own
// name there and each finished file is then put in place as a whole.
class StagingFolder
{
public:
    StagingFolder(const std::string& directory, const std::string& fileName)
    {
        std::string pattern = ModelExport::targetPath(directory.empty() ? std::string(".") : directory,
                                                      "." + fileName, ".XXXXXX");
        std::vector<char> text(pattern.begin(), pattern.end());
        text.push_back('\0');
        if (::mkdtemp(text.data()) != nullptr) {
            m_path = text.data();
        }
    }
    ~StagingFolder()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove_all(fs::u8path(m_path), ec);
        }
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Puts every file of staging in place in directory: the model file
// mainName last, so that it never names companions that are not there yet.
bool commitStaged(const std::string& staging, const std::string& directory, const std::string& mainName)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(staging), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            names.push_back(it->path().filename().u8string());
        }
    }
    if (ec) {
        return false;
    }
    bool haveMain = false;
    for (const std::string& name : names) {
        if (name == mainName) {
            haveMain = true;
        } else if (!util::commitFile(ModelExport::targetPath(staging, name, ""),
                                     ModelExport::targetPath(directory, name, ""))) {
            NL_WARN << "model export: " << name << " could not be put in place";
            return false;
        }
    }
    return haveMain && util::commitFile(ModelExport::targetPath(staging, mainName, ""),
                                        ModelExport::targetPath(directory, mainName, ""));
}

std::uint32_t le(const std::vector<char>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// True when the 3MF archive at path is whole: its central directory is at
// its end, every entry it lists lies inside the file before it, and the
// model part is among them. (An entry whose write failed is left out of the
// directory, which the writer still closes.)
bool archiveComplete(const std::string& path)
{
    std::vector<char> b;
    if (util::readFileToVector(path, b) < 22) {
        return false;
    }
    // The end record: 22 bytes and a comment of up to 65535.
    std::size_t end = b.size() - 22;
    const std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    while (le(b, end, 4) != 0x06054b50u || end + 22 + le(b, end + 20, 2) != b.size()) {
        if (end == lowest) {
            return false;
        }
        --end;
    }
    const std::size_t count = le(b, end + 10, 2);
    const std::size_t dirSize = le(b, end + 12, 4);
    const std::size_t dirStart = le(b, end + 16, 4);
    if (dirStart + dirSize != end) {
        return false;
    }
    bool haveModel = false;
    std::size_t at = dirStart;
    for (std::size_t i = 0; i < count; ++i) {
        if (at + 46 > end || le(b, at, 4) != 0x02014b50u) {
            return false;
        }
        const std::size_t packed = le(b, at + 20, 4);
        const std::size_t nameBytes = le(b, at + 28, 2);
        const std::size_t next = at + 46 + nameBytes + le(b, at + 30, 2) + le(b, at + 32, 2);
        const std::size_t local = le(b, at + 42, 4);
        if (next > end || local + 30 > dirStart || le(b, local, 4) != 0x04034b50u
            || local + 30 + le(b, local + 26, 2) + le(b, local + 28, 2) + packed > dirStart) {
            return false;
        }
        haveModel = haveModel || std::string(b.data() + at + 46, nameBytes) == "3D/3DModel.model";
        at = next;
    }
    return haveModel && at == end;
}

} // namespace

bool ModelExport::exportWithAssimp(DIZ::TriMesh* mesh, const std::string& directory, const std::string& baseName,
                                   const std::string& texturePath, const char* formatId, const char* suffix,
                                   bool checkArchive)
{
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || baseName.empty() || !mesh->CheckConsistency()) {
        NL_WARN << "model export " << formatId << ": no mesh, an empty or inconsistent mesh, or no file name";
        return false;
    }
    std::string reference;
    if (!texturePath.empty()) {
        std::string copied;
        if (!modelio::TextureReference::prepareForExport(directory, baseName, texturePath, reference, &copied)) {
            NL_WARN << "model export: the texture " << texturePath << " could not be copied beside the model";
        }
    }
    const std::unique_ptr<aiScene> scene = AssimpSceneBuilder::build(*mesh, baseName, reference);
    const std::string fileName = baseName + suffix;
    const StagingFolder staging(directory, fileName);
    if (staging.path().empty()) {
        NL_WARN << "model export " << formatId << ": cannot write into " << (directory.empty() ? "." : directory);
        return false;
    }
    Assimp::Exporter exporter;
    if (exporter.Export(scene.get(), formatId, targetPath(staging.path(), fileName, "")) != aiReturn_SUCCESS) {
        NL_WARN << "model export " << formatId << " failed: " << exporter.GetErrorString();
        return false;
    }
    if (checkArchive && !archiveComplete(targetPath(staging.path(), fileName, ""))) {
        NL_WARN << "model export " << formatId << " failed: the written archive is incomplete";
        return false;
    }
    if (!commitStaged(staging.path(), directory, fileName)) {
        NL_WARN << "model export " << formatId << ": " << targetPath(directory, fileName, "")
                << " could not be replaced";
        return false;
    }
    return true;
}

} // namespace nl

/*
 * Writes point clouds and meshes so that an existing model file gives way only to a finished new
 * one. Both exported functions wrap their writer call in a lambda, and one shared routine runs it
 * on a temporary path, checks the outcome and commits the file.
 */
#include "ConvertedModelExport.h"

#include "IModelIOer.h"
#include "LogRecord.h"
#include "Util.h"
#include "UtilFile.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace nl {

namespace {

// "dir/name.ext" gives "dir/name.converting.ext": the writer picks the format
// by the extension, so it stays last.
std::string temporaryPathOf(const std::string& path)
{
    const std::string extension = util::extensionOf(path);
    if (extension.empty()) {
        return path + ".converting";
    }
    return util::stripExtension(path) + ".converting." + extension;
}

bool replaceWith(const std::string& path, const std::function<int(const std::string&)>& write)
{
    const std::string temporary = temporaryPathOf(path);
    std::error_code error;
    // A file left from an interrupted run could otherwise pass the size check below although this
    // write produced nothing.
    fs::remove(fs::u8path(temporary), error);
    const int code = write(temporary);
    // A writer that returns 0 but leaves an empty file also counts as failed, so path is not
    // replaced by it.
    if (code != 0 || util::fileSize(temporary) <= 0) {
        NL_WARN << "Convert project: model '" << path << "' could not be written (" << code << ")";
        fs::remove(fs::u8path(temporary), error);
        return false;
    }
    if (!util::commitFile(temporary, path)) {
        NL_WARN << "Convert project: model '" << path << "' could not be replaced";
        return false;
    }
    return true;
}

} // namespace

bool exportPointCloudReplacing(IModelIOer& ioer, const std::shared_ptr<DIZ::PointCloud>& cloud,
                               const std::string& path)
{
    if (!cloud) {
        return false;
    }
    // target is the temporary path; writing to path here would defeat the replacement.
    return replaceWith(path, [&](const std::string& target) {
        return static_cast<int>(ioer.exportPointCloud(cloud, target, 0));
    });
}

bool exportTriMeshReplacing(IModelIOer& ioer, const std::shared_ptr<DIZ::TriMesh>& mesh, const std::string& path,
                            const std::string& textureName)
{
    if (!mesh) {
        return false;
    }
    return replaceWith(path, [&](const std::string& target) {
        return static_cast<int>(ioer.exportTriMesh(mesh, target, 0, textureName));
    });
}

} // namespace nl

/*
 * Builds a map of text values describing one project without creating its node tree. The preview
 * is looked up on disk, in the data folder beside the root file, while the counts, name, size and
 * edit time come from the record that ProjectFiles::readRootFile fills. The map is touched only
 * after that read succeeds, so a failing call leaves it as it was.
 */
#include "LogRecord.h"
#include "NaloProject.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectPropertyId.h"
#include "ProjectResult.h"
#include "Util.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace nl {

namespace {

// The newest "preview.png" of the sub-project folders, in listing order:
// a later picture replaces the choice only when strictly newer; the first
// one when none has a time.
std::string newestPreview(const std::string& dataFolder)
{
    std::vector<std::string> pictures;
    std::error_code ec;
    // A missing or unreadable folder sets ec in the constructor and the loop is skipped; an error
    // in mid-listing ends it, and the pictures found so far still count.
    for (fs::directory_iterator it(fs::u8path(dataFolder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (!fs::is_directory(it->symlink_status(statusError))) {
            continue;
        }
        const std::string picture = util::joinPath(it->path().u8string(), "preview.png");
        if (util::fileExists(picture)) {
            pictures.push_back(picture);
        }
    }
    std::string chosen;
    // With 0 as the start, a picture of unknown time cannot win here: times 0, 250 and 250 choose
    // the second picture.
    std::int64_t best = 0;
    for (const std::string& picture : pictures) {
        const std::int64_t time = fileModifiedSeconds(picture);
        if (time > best) {
            best = time;
            chosen = picture;
        }
    }
    if (chosen.empty() && !pictures.empty()) {
        chosen = pictures.front();
    }
    return chosen;
}

} // namespace

int readNaloProjectSummary(const std::string& path, std::map<int, std::string>& summary)
{
    const std::string folder = util::dirNameOf(path);
    const std::string preview = newestPreview(util::joinPath(folder, "data"));

    NaloProjectData data;
    std::string error;
    const int code = ProjectFiles::readRootFile(path, data, &error);
    if (code == ProjectResult::FileOpenFailed) {
        NL_ERROR << "Open project file failed:" << path;
        return code;
    }
    if (code != ProjectResult::Ok) {
        NL_ERROR << "Parse project file failed:" << error;
        return code;
    }
    // emplace keeps a value that is already in the map, so pass one without these keys to get
    // fresh values. PreviewPath is offered even when no picture was found, as empty text.
    summary.emplace(PropertyId::PreviewPath, preview);
    summary.emplace(PropertyId::ModelPointCloudCount, std::to_string(data.model_pointcloud_count));
    summary.emplace(PropertyId::ModelMeshCount, std::to_string(data.model_mesh_count));
    summary.emplace(PropertyId::EditTime, data.edit_time);
    summary.emplace(PropertyId::Size, data.size);
    summary.emplace(PropertyId::ProjectFolder, folder);
    summary.emplace(PropertyId::Name, data.name);
    return ProjectResult::Ok;
}

} // namespace nl

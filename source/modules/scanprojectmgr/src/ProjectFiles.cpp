/*
 * Moves project records between memory and JSON files, and upgrades old projects on disk. The
 * typed read and write functions are thin fronts for two templates, readRecord and writeRecord,
 * which turn exceptions into ProjectResult codes; the record type selects the jsonxx binding that
 * does the conversion. upgradeProject is built from the same functions: it reads the root file,
 * rewrites the property file of each sub-project folder and finishes with the root file. No state
 * is kept between calls.
 */
#include "ProjectFiles.h"

#include "LogRecord.h"
#include "ProjectFileHelpers.h"
#include "ProjectResult.h"
#include "Util.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace nl {
namespace ProjectFiles {

namespace {

// Significant digits for floating values: 0.123456789 keeps 0.123457 in the root file but all its
// digits in the others.
constexpr int kRootPrecision = 6;
constexpr int kPropertyPrecision = 16;
// The version text is compared exactly, so "1.0" is upgraded while "1" or "1.0.0" is not.
const char* const kCurrentVersion = "2.0";
const char* const kUpgradeVersion = "1.0";

// Single place that fixes indent and line end, so the text functions and writeRecord yield the
// same layout.
std::string textOf(const jsonxx::json_variant& value, int precision)
{
    jsonxx::write_options options;
    options.precision = precision;
    options.indent = 4;
    options.indent_char = ' ';
    return value.to_text(options) + "\n";
}

void setError(std::string* error, const std::string& text)
{
    // Callers may pass null when they need only the code.
    if (error) {
        *error = text;
    }
}

// Reads and parses the file, then loads it into data; the load may throw
// the JSON library's errors, which end up as a parse failure too.
template <typename Record>
int readRecord(const std::string& path, Record& data, std::string* error)
{
    std::string text;
    {
        // The inner scope closes the file before parsing starts, so it is not held open while the
        // record is filled.
        std::ifstream in;
        if (!util::openInFile(in, path, std::ios_base::in | std::ios_base::binary)) {
            // errno has to be read right after the failed open, before another call can overwrite
            // it.
            setError(error, std::strerror(errno));
            return ProjectResult::FileOpenFailed;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        if (in.bad()) {
            setError(error, "read error");
            return ProjectResult::FileOpenFailed;
        }
        text = buffer.str();
    }
    try {
        const jsonxx::json_variant value = jsonxx::json_variant::from_text(text);
        // Record decides which binding runs. It fills the caller's object directly, so an
        // exception half-way leaves a mix of new and old values; use a fresh record when that
        // matters.
        jsonxx::value_binding<Record>::load(value, data);
    } catch (const std::exception& e) {
        setError(error, e.what());
        return ProjectResult::FileParseFailed;
    }
    return ProjectResult::Ok;
}

// failure is the code for a file that could not be written, which differs between root and other
// files. A record that cannot be turned into text gives WriteFailed for both.
template <typename Record>
int writeRecord(const std::string& path, const Record& data, int precision, int failure)
{
    std::string text;
    try {
        // The whole text is built before the file is touched, so an exception here leaves the file
        // on disk alone.
        text = textOf(jsonxx::json_variant(data), precision);
    } catch (const std::exception& e) {
        NL_ERROR << "save project file failed:" << e.what();
        return ProjectResult::WriteFailed;
    }
    if (!util::writeFileAtomic(path, text)) {
        NL_ERROR << "save project file failed:" << path << ": " << std::strerror(errno);
        return failure;
    }
    return ProjectResult::Ok;
}

// Logs a failed read the way the upgrade reports it.
void logReadFailure(int code, const std::string& path, const std::string& error)
{
    if (code == ProjectResult::FileOpenFailed) {
        NL_ERROR << "Open project file failed:" << path;
    } else {
        NL_ERROR << "Parse project file failed:" << error;
    }
}

} // namespace

// Unlike writeRecord, the text functions catch nothing, so an exception from the JSON library
// reaches the caller. Each must use the same precision as the matching write function, or its text
// would differ from the file.
std::string rootFileText(const NaloProjectData& data)
{
    return textOf(jsonxx::json_variant(data), kRootPrecision);
}

std::string propertyFileText(const ScanSubProjectData& data)
{
    return textOf(jsonxx::json_variant(data), kPropertyPrecision);
}

std::string propertyFileText(const ModelSubProjectData& data)
{
    return textOf(jsonxx::json_variant(data), kPropertyPrecision);
}

std::string frameFlagFileText(const FrameFlag& data)
{
    return textOf(jsonxx::json_variant(data), kPropertyPrecision);
}

int readRootFile(const std::string& path, NaloProjectData& data, std::string* error)
{
    return readRecord(path, data, error);
}

int readScanPropertyFile(const std::string& path, ScanSubProjectData& data, std::string* error)
{
    return readRecord(path, data, error);
}

int readModelPropertyFile(const std::string& path, ModelSubProjectData& data, std::string* error)
{
    return readRecord(path, data, error);
}

int readFrameFlagFile(const std::string& path, FrameFlag& data, std::string* error)
{
    return readRecord(path, data, error);
}

int writeRootFile(const std::string& path, const NaloProjectData& data)
{
    // A root file that cannot be written reports FileOpenFailed, the same code as one that cannot
    // be read.
    return writeRecord(path, data, kRootPrecision, ProjectResult::FileOpenFailed);
}

int writeScanPropertyFile(const std::string& path, const ScanSubProjectData& data)
{
    return writeRecord(path, data, kPropertyPrecision, ProjectResult::WriteFailed);
}

int writeModelPropertyFile(const std::string& path, const ModelSubProjectData& data)
{
    return writeRecord(path, data, kPropertyPrecision, ProjectResult::WriteFailed);
}

int writeFrameFlagFile(const std::string& path, const FrameFlag& data)
{
    return writeRecord(path, data, kPropertyPrecision, ProjectResult::WriteFailed);
}

bool upgradeProject(const std::string& rootFilePath)
{
    NaloProjectData root;
    std::string error;
    int code = readRootFile(rootFilePath, root, &error);
    if (code != ProjectResult::Ok) {
        logReadFailure(code, rootFilePath, error);
        return false;
    }
    // Any version other than "1.0" counts as success with nothing to do, so true does not mean
    // that files were rewritten.
    if (root.version != kUpgradeVersion) {
        return true;
    }

    // The sub-projects first and the root file last: an upgrade that stops
    // half-way leaves the root at "1.0", so the next open carries on.
    std::string folder = util::dirNameOf(rootFilePath);
    // Without a folder part the path is relative to the current directory, and "data" is then
    // looked for there.
    if (folder.empty()) {
        folder = ".";
    }
    const std::string data = util::joinPath(folder, "data");
    std::vector<std::string> subFolders;
    std::error_code ec;
    // symlink_status keeps a "data" that is itself a link from being followed. Without a data
    // folder the list stays empty and only the root file is rewritten.
    const fs::file_status dataStatus = fs::symlink_status(fs::u8path(data), ec);
    if (!ec && fs::is_directory(dataStatus)) {
        for (fs::directory_iterator it(fs::u8path(data), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code statusError;
            const fs::file_status status = it->symlink_status(statusError);
            if (statusError || !fs::is_directory(status)) {
                continue; // files and symbolic links are left alone
            }
            subFolders.push_back(it->path().u8string());
        }
        // All folders are listed before the first write, so a listing error returns while every
        // file is still unchanged.
        if (ec) {
            NL_ERROR << "Open project file failed:" << data << ": " << ec.message();
            return false;
        }
    }

    for (const std::string& sub : subFolders) {
        const std::string property = util::joinPath(sub, "property.nlproj");
        // The entry "cache" decides the kind: a folder that has it is read as a scan sub-project,
        // any other as a model.
        if (util::fileExists(util::joinPath(sub, "cache"))) {
            ScanSubProjectData scan;
            // The sub-project's own version is not checked. A run after an interrupted one
            // rewrites finished folders too, which is harmless because the same values are set
            // again.
            code = readScanPropertyFile(property, scan, &error);
            if (code != ProjectResult::Ok) {
                logReadFailure(code, property, error);
                return false;
            }
            scan.version = kCurrentVersion;
            // Set for each scan, whatever value the file held.
            scan.rotate_state = true;
            if (writeScanPropertyFile(property, scan) != ProjectResult::Ok) {
                return false;
            }
        } else {
            ModelSubProjectData model;
            code = readModelPropertyFile(property, model, &error);
            if (code != ProjectResult::Ok) {
                logReadFailure(code, property, error);
                return false;
            }
            model.version = kCurrentVersion;
            if (writeModelPropertyFile(property, model) != ProjectResult::Ok) {
                return false;
            }
        }
    }

    // Reached only when every sub-project was written; from then on the version test above ends
    // later calls early.
    root.version = kCurrentVersion;
    return writeRootFile(rootFilePath, root) == ProjectResult::Ok;
}

} // namespace ProjectFiles
} // namespace nl

/*
 * Loads a scanner model's settings, keeps a copy of them, and creates and fills the folders that
 * calibration works in. init has to run first: it takes the values out of a short-lived model
 * object into m_settings, and the work directory found there is the root of the paths that
 * setupWorkDir, createWorkDirs, createLaserDirs and copyAlgorithmFiles build. The folder lists
 * come from workDirLayout alone. In setupWorkDir a folder that cannot be made is only logged,
 * while a failed file copy ends the call with false.
 */
#include "CalibConfig.h"

#include "LogRecord.h"
#include "UtilDirectory.h"
#include "UtilFile.h"

#include <memory>

namespace nl {

namespace {

// Replaces target by a copy of source as a whole (temporary file and
// rename); false when source cannot be read or target cannot be written,
// target then unchanged.
bool copyConfigFile(const std::string& source, const std::string& target)
{
    std::size_t size = 0;
    std::unique_ptr<char[]> data(util::readFileBytes(source, size));
    // Null stands for a failed read. The byte count travels in size, so the content is passed on
    // byte for byte without an end mark.
    if (!data) {
        NL_ERROR << "[CalibConfig] cannot read " << source;
        return false;
    }
    if (!util::writeFileAtomic(target, data.get(), size)) {
        NL_ERROR << "[CalibConfig] cannot write " << target;
        return false;
    }
    return true;
}

bool isMalformedLineCode(int code)
{
    // A range test: it holds only while the malformed-line codes (2 to 5) stay consecutive in
    // IniFile.
    return code >= IniFile::kNoClosingBracket && code <= IniFile::kParseLineFailed;
}

} // namespace

CalibConfig::CalibConfig() = default;

std::unique_ptr<CustomCfg> CalibConfig::createModelCfg(int camType, const std::string& calibDir,
                                                       const CalibModelInfo& modelInfo)
{
    return makeCalibModelCfg(calibModelClassOf(camType), calibDir, modelInfo);
}

bool CalibConfig::init(int camType, const std::string& calibDir, const std::string& serial, CalibModelInfo modelInfo)
{
    // Both checks come before the first assignment and the first folder, so a refused call leaves
    // the settings, path and codes of an earlier init standing.
    if (calibDeviceCode(camType).empty() || !isValidCalibSerial(serial)) {
        NL_ERROR << "[CalibConfig] no configuration for camType " << camType << " and serial \""
                 << calibSerialForLog(serial) << "\"";
        return false;
    }
    m_calibDir = calibDir;
    util::makeDirectories(calibDir, true);

    // The model object has to exist before the path is built, because its high-resolution flag
    // goes into the file name.
    std::unique_ptr<CustomCfg> model = createModelCfg(camType, calibDir, modelInfo);
    const std::string path = calibDir + "/" + calibIniFileName(camType, serial, model->isHighResolution());
    m_configPath = path;
    NL_INFO << "[CalibConfig] scanner serial: " << serial << ", camType: " << camType
            << ", load config path: " << path;

    m_lastLoadCode = model->load(path);
    // A missing file (code 6) lies outside the malformed range and takes the else branch, where
    // save creates it from the defaults.
    if (isMalformedLineCode(m_lastLoadCode)) {
        // Rewriting would drop every line after the malformed one.
        NL_ERROR << "[CalibConfig] settings file " << path << " left as it is: malformed line ("
                 << calibSerialForLog(model->loadErrorMessage())
                 << "); the values before it are used, the others are defaults";
        m_lastSaveCode = -1;
    } else {
        m_lastSaveCode = model->save(path);
        // A failed save is logged and kept in m_lastSaveCode, but init still returns true: the
        // loaded values are usable without the file.
        if (m_lastSaveCode != IniFile::kOk) {
            NL_ERROR << "[CalibConfig] settings file " << path << " not written: " << model->iniFile().getErrorMessage();
        }
    }

    const CalibFileValues& values = model->values();
    // Copies only the CalibConfigValues part of the model's values, which outlives the model
    // object. The two threshold lists are then rebuilt from the numbered accessors; clearing them
    // first keeps each at exactly seven entries, ids 0 to 6, however often init runs.
    m_settings = static_cast<const CalibConfigValues&>(values);
    m_settings.crossDirectionThresholds.clear();
    m_settings.parallelDirectionThresholds.clear();
    for (int id = 0; id < 7; ++id) {
        m_settings.crossDirectionThresholds.push_back(values.crossThreshold(id));
        m_settings.parallelDirectionThresholds.push_back(values.parallelThreshold(id));
    }
    m_highResolution = model->isHighResolution();
    return true;
}

// Gives 8 folders for a scanner, 8 more for a tracker plus 9 for the pair, and 8 more for the
// laser type. The laser folders must stay at the end, because createLaserDirs finds them by
// skipping the entries before them.
std::vector<std::string> CalibConfig::workDirLayout(const std::string& workDir, int camType,
                                                    const std::string& serial, bool hasTracker,
                                                    const std::string& trackerSerial)
{
    std::vector<std::string> dirs;
    // The root comes before its subfolders, and camparam and currentparam before their camparamLR.
    const auto cameraDirs = [&dirs](const std::string& root) {
        dirs.push_back(root);
        dirs.push_back(root + "/camparam");
        dirs.push_back(root + "/currentparam");
        dirs.push_back(root + "/config");
        dirs.push_back(root + "/check");
        dirs.push_back(root + "/image");
        dirs.push_back(root + "/camparam" + "/camparamLR");
        dirs.push_back(root + "/currentparam" + "/camparamLR");
    };
    const std::string scanner = workDir + "/" + serial;
    cameraDirs(scanner);
    if (hasTracker) {
        cameraDirs(workDir + "/" + trackerSerial);
        const std::string pair = workDir + "/" + trackerSerial + "_" + serial;
        dirs.push_back(pair);
        dirs.push_back(pair + "/camparam");
        dirs.push_back(pair + "/currentparam/trackerparam");
        dirs.push_back(pair + "/currentparam/scannerparam");
        dirs.push_back(pair + "/config");
        dirs.push_back(pair + "/check");
        dirs.push_back(pair + "/image");
        dirs.push_back(pair + "/currentparam/trackerparam" + "/camparamLR");
        dirs.push_back(pair + "/currentparam/scannerparam" + "/camparamLR");
    }
    if (camType == kCamTypeLaser) {
        const std::string laser = scanner + "/laserPlane";
        dirs.push_back(laser);
        for (const char* sub : {"/chkD0", "/chkD1", "/chkD2", "/imgD0", "/imgD1", "/imgD2", "/ret"}) {
            dirs.push_back(laser + sub);
        }
    }
    return dirs;
}

// Passes -1 as camType, which matches no laser type, so the laser folders are left to
// createLaserDirs.
bool CalibConfig::createWorkDirs(const std::string& serial, const std::string& trackerSerial, bool hasTracker)
{
    bool created = true;
    for (const std::string& dir : workDirLayout(workDir(), -1, serial, hasTracker, trackerSerial)) {
        // makeDirectories stands left of && so that it still runs after an earlier failure;
        // swapped, the first failure would skip all remaining folders.
        created = util::makeDirectories(dir, true) && created;
    }
    return created;
}

bool CalibConfig::createLaserDirs(const std::string& serial)
{
    const std::vector<std::string> all = workDirLayout(workDir(), kCamTypeLaser, serial, false, std::string());
    bool created = true;
    // Starts behind the scanner's own folders: the list without laser has 8 entries and the one
    // with laser 16, so entries 8 to 15 are created here.
    for (std::size_t i = workDirLayout(workDir(), -1, serial, false, std::string()).size(); i < all.size(); ++i) {
        created = util::makeDirectories(all[i], true) && created;
    }
    return created;
}

bool CalibConfig::setupWorkDir(int camType, const std::string& appDir, const std::string& serial, bool hasTracker,
                               const std::string& trackerSerial)
{
    // The tracker serial is checked only when there is a tracker; without one it is not used in
    // any path and may be empty.
    if (!isValidCalibSerial(serial) || (hasTracker && !isValidCalibSerial(trackerSerial))) {
        NL_ERROR << "[CalibConfig] work folders refused for serial \"" << calibSerialForLog(serial)
                 << "\", tracker \"" << calibSerialForLog(trackerSerial) << "\"";
        return false;
    }
    // Without a work directory the paths would begin with "/" and point to the root of the file
    // system. It is empty as long as init has not filled the settings.
    if (workDir().empty()) {
        NL_ERROR << "[CalibConfig] no work directory in " << m_configPath << ": no work folders made";
        return false;
    }
    if (!createWorkDirs(serial, trackerSerial, hasTracker)) {
        NL_ERROR << "[CalibConfig] work folders of " << serial << " not all created under " << workDir();
    }
    if (camType == kCamTypeLaser && !createLaserDirs(serial)) {
        NL_ERROR << "[CalibConfig] laser folders of " << serial << " not all created under " << workDir();
    }

    // The result depends on the copies from here on. Files copied before a failing one stay in
    // place.
    if (!copyAlgorithmFiles(camType, appDir, serial, false)) {
        return false;
    }
    if (!hasTracker) {
        return true;
    }
    const std::string models = appDir + "/config/calibration/";
    if (!copyConfigFile(models + calibDeviceCode(kCamTypeTracker) + "/calibration.json",
                        workDir() + "/" + trackerSerial + "/config" + "/calibration.json")) {
        return false;
    }
    // The pair's folder name puts the tracker serial first, as in workDirLayout; both places have
    // to agree.
    return copyConfigFile(models + "0K0_handeye/calibration.json",
                          workDir() + "/" + trackerSerial + "_" + serial + "/config" + "/calibration.json");
}

bool CalibConfig::copyAlgorithmFiles(int camType, const std::string& appDir, const std::string& serial,
                                     bool useNew) const
{
    const std::string code = calibDeviceCode(camType);
    // The checks are repeated here because this method is public and can be called without
    // setupWorkDir.
    if (code.empty() || !isValidCalibSerial(serial) || workDir().empty()) {
        NL_ERROR << "[CalibConfig] algorithm files not copied: camType " << camType << ", serial \""
                 << calibSerialForLog(serial) << "\", work directory \"" << workDir() << "\"";
        return false;
    }
    const std::string from = appDir + "/config/calibration/" + code + (useNew ? "/newcalib" : "");
    const std::string to = workDir() + "/" + serial + "/config";
    // The && ends the work at the first failure: if calibration.json fails, algo.json is not
    // touched; if algo.json fails, the new calibration.json is already in place.
    return copyConfigFile(from + "/calibration.json", to + "/calibration.json")
           && copyConfigFile(from + "/algo.json", to + "/algo.json");
}

} // namespace nl

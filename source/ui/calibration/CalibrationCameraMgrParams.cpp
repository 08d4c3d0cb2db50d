// The calibration camera manager's parameter files: the backup of the
// unit's files before a calibration run and the write-back of a new set.

#include "CalibrationCameraMgr.h"

#include "CalibSharedTables.h"
#include "CalibrationCameraMgrTimings.h"
#include "CalibrationScannerModel.h"

#include "CalibModelConfig.h"
#include "CameraManager.h"
#include "Logger.h"
#include "NaloScanGlobal.h"
#include "UtilConfine.h"
#include "UtilFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const std::string kDeviceParamFolder = "/data/camparam";
const std::string kStagingFolder = "/tmp/camparam";
const char* const kCurrentParam = "/currentparam";
const char* const kSavedParam = "/camparam";
const char* const kCalibrationText = "/camparam.yaml";


// A local file's bytes; false when it cannot be read.
bool readLocalFile(const std::string& path, std::vector<char>& data)
{
    std::size_t size = 0;
    std::unique_ptr<char[]> bytes(util::readFileBytes(path, size));
    if (!bytes) {
        return false;
    }
    data.assign(bytes.get(), bytes.get() + size);
    return true;
}

} // namespace

std::vector<std::string> CalibrationCameraMgr::paramFilesOf(const QString& unitFolder)
{
    // The serial without the companion scanner's "/Near" or "/Far".
    const QString serial = unitFolder.section(QLatin1Char('/'), 0, 0);
    std::vector<std::string> files = CalibSharedTables::hasRgbCamera(serial) ? CalibSharedTables::calibParamFilesRgb()
                                                                            : CalibSharedTables::calibParamFiles();
    if (NaloScanGlobal::deviceTypeFromSerial(serial) == kLaserScannerCode) {
        files.push_back(CalibSharedTables::laserExtraParamFile());
    }
    return files;
}

std::string CalibrationCameraMgr::unitPath(const std::string& root, const QString& unitFolder) const
{
    // The unit folder comes from the device's serial: only a valid serial
    // names a folder, and only inside the work folder.
    const std::string folder = unitFolder.toStdString();
    std::string path;
    if (root.empty() || !nl::isValidCalibSerial(folder) || !util::confinePath(root, folder, path)) {
        logger->warn("[calibration] unit folder {} refused", nl::calibSerialForLog(folder));
        return std::string();
    }
    return path;
}

// ---- backup ----

void CalibrationCameraMgr::backupDeviceParams()
{
    if (model) {
        backupDeviceParams(QString::fromStdString(model->settingsSnapshot().WorkDir), model->getSerialDir());
    }
}

void CalibrationCameraMgr::backupDeviceParams(const QString& root, const QString& unitFolder)
{
    CameraManager* cam = camera();
    const std::string unit = unitPath(root.toStdString(), unitFolder);
    if (!cam || unit.empty()) {
        return;
    }
    const std::string current = unit + kCurrentParam;
    const std::string saved = unit + kSavedParam;
    const int pauseMs = CalibrationCameraMgrTimings::current().fileTransferPauseMs;

    std::vector<char> buffer(static_cast<std::size_t>(kDeviceFileLimit));
    for (const std::string& name : paramFilesOf(unitFolder)) {
        std::fill(buffer.begin(), buffer.end(), 0);
        int size = kDeviceFileLimit;
        cam->readDeviceFile(kDeviceParamFolder + name, buffer.data(), size);
        pause(pauseMs);
        // Nothing delivered is no parameter file; a full buffer may hold
        // the start of a longer file only. Neither replaces the copy.
        if (size <= 0) {
            logger->warn("[calibration backup] {} not read from the unit, skipped", name);
            continue;
        }
        if (size >= kDeviceFileLimit) {
            logger->warn("[calibration backup] {} fills the {}-byte read, may be cut short, skipped", name,
                         kDeviceFileLimit);
            continue;
        }
        if (!util::writeFileAtomic(current + name, buffer.data(), static_cast<std::size_t>(size))) {
            logger->warn("[calibration backup] {} not written to {}", name, current);
        }
    }

    // The first run of the unit seeds the set the write-back uploads; an
    // existing set is never replaced.
    if (!util::fileExists(saved + kCalibrationText)) {
        copyDirectory(QString::fromStdString(current), QString::fromStdString(saved));
    }
}

void CalibrationCameraMgr::copyDirectory(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!source.exists()) {
        return;
    }
    const QString separator = QDir::separator();
    const QDir::Filters plain = QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks;
    for (const QString& name : source.entryList(QDir::Dirs | plain, QDir::Name)) {
        const QString target = to + separator + name;
        QDir().mkpath(target);
        copyDirectory(from + separator + name, target);
    }
    for (const QString& name : source.entryList(QDir::Files | plain, QDir::Name)) {
        const QString target = to + separator + name;
        if (QFileInfo::exists(target)) {
            continue;
        }
        std::vector<char> data;
        if (readLocalFile((from + separator + name).toStdString(), data)) {
            util::writeFileAtomic(target.toStdString(), data.data(), data.size());
        }
    }
}

// ---- write-back ----

bool CalibrationCameraMgr::writeBackDeviceParams(const QString& root, const QString& unitFolder)
{
    const std::string unit = unitPath(root.toStdString(), unitFolder);
    if (unit.empty() || !util::fileExists(unit)) {
        return false;
    }
    const std::string saved = unit + kSavedParam;
    const std::vector<std::string> names = paramFilesOf(unitFolder);

    // Every file is read before anything is sent: a missing, empty or
    // unreadable file, or one the unit could not deliver back whole, leaves
    // the unit untouched.
    std::vector<std::vector<char>> contents(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = saved + names[i];
        if (!util::fileExists(path) || !readLocalFile(path, contents[i]) || contents[i].empty()) {
            logger->warn("[calibration write-back] {} missing or unreadable in {}", names[i], saved);
            return false;
        }
        if (contents[i].size() >= static_cast<std::size_t>(kDeviceFileLimit)) {
            logger->warn("[calibration write-back] {} too large for the unit ({} bytes)", names[i], contents[i].size());
            return false;
        }
    }

    CameraManager* cam = camera();
    if (!cam) {
        return false;
    }
    const CalibrationCameraMgrTimings timings = CalibrationCameraMgrTimings::current();
    cam->sendScannerCommand(ScannerCommand::MakeParamStaging);
    pause(timings.fileTransferPauseMs);
    cam->sendScannerCommand(ScannerCommand::MakeParamStagingLR);
    pause(timings.fileTransferPauseMs);

    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool written = cam->writeDeviceFile(contents[i].data(), kStagingFolder + names[i],
                                                  static_cast<int>(contents[i].size()));
        pause(timings.fileTransferPauseMs);
        if (!written) {
            logger->warn("[calibration write-back] upload of {} failed", names[i]);
            return false;
        }
    }

    for (ScannerCommand command : {ScannerCommand::CopyStagedParams, ScannerCommand::SyncStorage,
                                   ScannerCommand::LinkFarParams, ScannerCommand::LinkNearParams}) {
        cam->sendScannerCommand(command);
        pause(timings.commandPauseMs);
    }

    // The commands give no answer: the unit has the new set only when every
    // file reads back as uploaded.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // One byte more than expected: a longer file on the unit shows.
        std::vector<char> back(contents[i].size() + 1, 0);
        int size = static_cast<int>(back.size());
        cam->readDeviceFile(kDeviceParamFolder + names[i], back.data(), size);
        pause(timings.fileTransferPauseMs);
        if (size != static_cast<int>(contents[i].size())
            || std::memcmp(back.data(), contents[i].data(), contents[i].size()) != 0) {
            logger->warn("[calibration write-back] {} on the unit differs from the upload", names[i]);
            return false;
        }
    }
    return true;
}

/*
 * Sets up the files and the device description for a calibration run and gathers the files it
 * leaves, in forms a test can compare. The image size constants go into the scaled
 * calibration.json, the scanner description, the optics and the expected frame sizes, so all of
 * these move together when a constant changes. The parameter files of the unit, of a folder and
 * those computed from optics come as maps with the same keys, taken from paramFileNames, with a
 * marker text in place of a file that could not be had.
 */
#include "CalibRunSupport.h"

#include "CalibSharedTables.h"
#include "CameraManager.h"

#include "CalibCapture.h"
#include "SimDeviceText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace calibrun {

namespace {

// Scales a model's calibration.json (frame sizes and nominal focal lengths
// in pixels; millimetres stay) to the test's image size.
bool scaleCalibrationJson(const QString& path, std::string& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = "cannot read " + path.toStdString();
        return false;
    }
    // Text that is not valid JSON becomes an empty object here and is refused by the check below,
    // as is a missing or non-positive width.
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const int width = root.value(QStringLiteral("frameWidth")).toInt();
    if (root.isEmpty() || width <= 0) {
        why = path.toStdString() + " has no frame size";
        return false;
    }
    // Only the width sets the factor: a file twice as wide as kWidth gets 0.5 and its focal
    // lengths are halved. A file that is already scaled gets 1, so a second pass leaves them
    // alone.
    const double scale = double(kWidth) / width;
    root[QStringLiteral("frameWidth")] = kWidth;
    root[QStringLiteral("frameHeight")] = kHeight;
    root[QStringLiteral("colourWidth")] = kWidth;
    root[QStringLiteral("colourHeight")] = kHeight;
    QJsonObject optics = root.value(QStringLiteral("optics")).toObject();
    for (const char* name : {"focalLength", "colourFocalLength"}) {
        const QString key = QString::fromLatin1(name);
        if (optics.contains(key)) {
            optics[key] = optics.value(key).toDouble() * scale;
        }
    }
    // The optics object was changed as a copy, so it has to be put back into the root.
    root[QStringLiteral("optics")] = optics;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(root).toJson()) <= 0) {
        why = "cannot write " + path.toStdString();
        return false;
    }
    return true;
}

QByteArray readLocal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The marker keeps an absent file apart from an empty one. expectedParamFiles uses the
        // same text, so a file missing on both sides compares equal.
        return QByteArray("<missing>");
    }
    return file.readAll();
}

} // namespace

bool prepareProgramFolder(std::string& why)
{
    const fs::path shared = fs::u8path(CALIBRUN_SHARED_RUNTIME_DIR);
    const fs::path own = fs::u8path(QCoreApplication::applicationDirPath().toStdString());
    std::error_code ec;
    // The copy below first deletes the target folders; if both paths named the same folder, the
    // source itself would be lost.
    if (fs::equivalent(shared, own, ec)) {
        why = "the test must run from a program folder of its own, not " + shared.u8string();
        return false;
    }
    // Checked before anything is deleted, so a missing build step leaves the program folder as it
    // was.
    if (!fs::is_directory(shared / "config" / "calibration" / "0L1")) {
        why = "no calibration files in " + (shared / "config").u8string() + " (build naloscan_data_config)";
        return false;
    }
    // The folders the program reads beside itself: its configuration, and
    // the accessories (without them the accessory layer keeps the system's
    // Bluetooth central, which the other tests never use).
    for (const char* folder : {"config", "accessories"}) {
        const fs::path from = shared / folder;
        const fs::path to = own / folder;
        // Overwriting alone would keep files from an earlier run that the source no longer has.
        // The fresh copy also brings back the unscaled calibration.json.
        fs::remove_all(to, ec);
        fs::create_directories(to, ec);
        // A source folder that does not exist is no error: the target then stays empty.
        if (fs::is_directory(from)) {
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            why = "cannot copy " + from.u8string() + ": " + ec.message();
            return false;
        }
    }
    const fs::path to = own / "config";
    for (const char* model : {"0L1", "0L1/newcalib"}) {
        const fs::path json = to / "calibration" / model / "calibration.json";
        if (!scaleCalibrationJson(QString::fromStdString(json.u8string()), why)) {
            return false;
        }
    }
    return true;
}

std::string settingsFilePath()
{
    return CalibSharedTables::calibUserFolder() + "/NaloCalibration_highReso_0L1.ini";
}

bool writeFrameSizeSettings(const std::string& path, int width, int height)
{
    const QString file = QString::fromStdString(path);
    // The result is not looked at, because a folder that could not be made shows up as a failed
    // open below.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray text = QStringLiteral("[Main]\ncoverCfg=20\n[ScanParam]\nframeWidth=%1\nframeHeight=%2\n")
                                .arg(width)
                                .arg(height)
                                .toUtf8();
    return out.write(text) == text.size();
}

std::string scannerDescription()
{
    nltest::SimDeviceText device;
    device.serial = kSerial;
    device.key = kKey;
    device.depthStreams = R"([{"format": 3, "width": 160, "height": 100, "fps": 20},
                              {"format": 265, "width": 160, "height": 100, "fps": 20},
                              {"format": 260, "width": 160, "height": 100, "fps": 20},
                              {"format": 4, "width": 800, "height": 600, "fps": 10}])";
    device.colourStreams = R"([{"format": 1, "width": 800, "height": 600, "fps": 10}])";
    char calibration[256];
    // The text opens with a comma because it continues an object that already has members. It must
    // stay under 256 characters, or snprintf cuts it and the JSON ends midway. The drift is
    // printed with three decimals while driftedOptics uses the constants in full, so a constant
    // with more decimals would make the two disagree.
    std::snprintf(calibration, sizeof calibration,
                  R"(, "calibration": {"size": [%d, %d], "drift": {"rightTurnDegrees": %.3f, )"
                  R"("rightFocalScale": %.3f}, "board": "sim"})",
                  kWidth, kHeight, kRightTurnDegrees, kRightFocalScale);
    device.extra = calibration;
    return device.text();
}

sim::CalibScanner heldOptics()
{
    return sim::scaleCalibScanner(sim::makeType16Scanner(), kWidth, kHeight);
}

sim::CalibScanner driftedOptics()
{
    sim::ScannerPerturbation drift;
    drift.rightTurnDegrees = kRightTurnDegrees;
    drift.rightFocalScale = kRightFocalScale;
    // A scale of 1 and a shift of 0 are neutral, which leaves the same two drifts that
    // scannerDescription names.
    drift.baselineScale = 1.0;
    drift.laserShift = 0.0;
    return sim::perturbScanner(heldOptics(), drift);
}

const std::vector<std::string>& paramFileNames()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = CalibSharedTables::calibParamFilesRgb();
        all.push_back(CalibSharedTables::laserExtraParamFile());
        return all;
    }();
    return names;
}

std::map<std::string, QByteArray> unitParamFiles(CameraManager& camera)
{
    std::map<std::string, QByteArray> files;
    for (const std::string& name : paramFileNames()) {
        std::vector<char> buffer(102400, 0);
        // Goes in as the buffer's capacity and is read afterwards as the number of bytes received.
        // A length of 0 is marked unreadable too, so an empty file on the unit cannot be told from
        // a failed read.
        int length = static_cast<int>(buffer.size());
        camera.readDeviceFile("/data/camparam" + name, buffer.data(), length);
        files[name] = length > 0 ? QByteArray(buffer.data(), length) : QByteArray("<unreadable>");
    }
    return files;
}

std::map<std::string, QByteArray> folderParamFiles(const QString& folder)
{
    std::map<std::string, QByteArray> files;
    for (const std::string& name : paramFileNames()) {
        files[name] = readLocal(folder + QString::fromStdString(name));
    }
    return files;
}

std::map<std::string, QByteArray> expectedParamFiles(const sim::CalibScanner& optics)
{
    std::map<std::string, std::vector<std::uint8_t>> written;
    std::map<std::string, QByteArray> files;
    // On failure the map is empty, without markers, so a caller can tell this from single missing
    // files.
    if (!sim::calibParamFiles(optics, written)) {
        return files;
    }
    for (const std::string& name : paramFileNames()) {
        // The computed files are keyed by bare file name, so the folder part is dropped for the
        // lookup; the result keeps the full name to match the other maps.
        const auto it = written.find(fs::path(name).filename().string());
        files[name] = it == written.end()
                          ? QByteArray("<missing>")
                          : QByteArray(reinterpret_cast<const char*>(it->second.data()), int(it->second.size()));
    }
    return files;
}

std::vector<std::string> badFrameFiles(const QString& unitFolder, int type, int sets)
{
    // Type 1 selects the check folders, and any other value the image folders.
    const bool check = type == 1;
    const QString pose = unitFolder + (check ? QStringLiteral("/check/") : QStringLiteral("/image/"));
    const QString laser = unitFolder + (check ? QStringLiteral("/laserPlane/chkD") : QStringLiteral("/laserPlane/imgD"));
    // One byte per pixel for the single-camera frames; the syncData- file takes three.
    const qint64 grey = qint64(kWidth) * kHeight;
    std::vector<std::pair<QString, qint64>> wanted;
    for (int n = 0; n < sets; ++n) {
        const QString number = QString::number(n);
        wanted.emplace_back(pose + "dataL" + number + ".bin", grey);
        wanted.emplace_back(pose + "dataR" + number + ".bin", grey);
        wanted.emplace_back(pose + "syncDataL" + number + ".bin", grey);
        wanted.emplace_back(pose + "syncDataR" + number + ".bin", grey);
        wanted.emplace_back(pose + "syncData-" + number + ".bin", 3 * grey);
        // Each set has 5 pose files and 2 for each of 3 directions, 11 in all, so 2 sets make 22.
        // For type 1, direction 2 and set 0 the left file is /laserPlane/chkD2/dataL0.bin. With 0
        // sets nothing is wanted and the result is empty.
        for (int direction = 0; direction < 3; ++direction) {
            const QString folder = laser + QString::number(direction) + "/";
            wanted.emplace_back(folder + "dataL" + number + ".bin", grey);
            wanted.emplace_back(folder + "dataR" + number + ".bin", grey);
        }
    }
    std::vector<std::string> bad;
    for (const auto& [path, size] : wanted) {
        const QFileInfo info(path);
        // The size must match exactly, so a frame cut short is reported with its byte count, not
        // as missing.
        if (!info.isFile() || info.size() != size) {
            bad.push_back(QDir(unitFolder).relativeFilePath(path).toStdString() +
                          (info.isFile() ? " (" + std::to_string(info.size()) + " bytes)" : " (missing)"));
        }
    }
    return bad;
}

void PhaseTimes::append(const PhaseTimes& other)
{
    // The other object must not be this one: a vector may not insert a range of its own elements.
    phases.insert(phases.end(), other.phases.begin(), other.phases.end());
}

std::string PhaseTimes::table() const
{
    std::string text;
    double total = 0.0;
    char line[160];
    for (const auto& [name, seconds] : phases) {
        std::snprintf(line, sizeof line, "  %-52s %7.1f s\n", name.c_str(), seconds);
        text += line;
        // Sums the unrounded seconds, so the last line can differ from the sum of the printed
        // ones: 1.04 and 1.04 print as 1.0 each, but their sum as 2.1.
        total += seconds;
    }
    std::snprintf(line, sizeof line, "  %-52s %7.1f s\n", "sum of the phases", total);
    return text + line;
}

} // namespace calibrun

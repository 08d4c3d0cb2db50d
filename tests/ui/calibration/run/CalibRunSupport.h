#pragma once

// Pieces of the calibration road: the program folder the run model reads
// (its calibration files at the scanner's 800 x 600), the user's settings
// file, the simulated scanner (its description and optics), the unit's
// parameter files and the frame files a capture leaves.

#include "CalibRig.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <utility>
#include <vector>

class CameraManager;

namespace calibrun {

// The laser scanner (model code "0L1", colour camera) and the access key the
// device layer knows.
constexpr const char* kSerial = "TST20240100570L11";
constexpr const char* kKey = "326c90f57efde026";
// The size of its infrared and colour images.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// How far its right camera drifted from the files it holds.
constexpr double kRightTurnDegrees = 0.2;
constexpr double kRightFocalScale = 1.01;

// Fills the program folder of this test (the executable's own folder) with
// the shared runtime folder's configuration and scales the calibration
// files of model 0L1 (frame sizes, nominal focal lengths) to 800 x 600.
// False with the reason.
bool prepareProgramFolder(std::string& why);

// The user's calibration settings file of the laser scanner, and a settings
// file that holds only the frame size (every other value is the model's
// default).
std::string settingsFilePath();
bool writeFrameSizeSettings(const std::string& path, int width, int height);

// The simulated scanner's description (infrared and colour streams at
// 800 x 600, calibration mode with the right camera drifted).
std::string scannerDescription();
// Its optics as its files describe them, and as its frames show them.
sim::CalibScanner heldOptics();
sim::CalibScanner driftedOptics();

// The names of the laser scanner's ten parameter files ("/Pl.bin",
// "/camparamLR/P.bin", ...), in upload order.
const std::vector<std::string>& paramFileNames();
// The files as the unit holds them below "/data/camparam", read through the
// camera manager ("<unreadable>" for a file it does not deliver).
std::map<std::string, QByteArray> unitParamFiles(CameraManager& camera);
// The files of a local parameter folder ("<missing>" for one it lacks).
std::map<std::string, QByteArray> folderParamFiles(const QString& folder);
// The files the scanner of these optics holds, as the simulator writes them.
std::map<std::string, QByteArray> expectedParamFiles(const sim::CalibScanner& optics);

// Frame files a capture of `sets` poses must have left in the unit folder
// for a calibration type (1: check/, laserPlane/chkD*; 2 and 3: image/,
// laserPlane/imgD*) that are missing or not of the frame size; empty when
// all are there.
std::vector<std::string> badFrameFiles(const QString& unitFolder, int type, int sets);

// Named durations of a run, printed as a table.
struct PhaseTimes
{
    std::vector<std::pair<std::string, double>> phases; // name, seconds
    void add(const std::string& name, double seconds) { phases.emplace_back(name, seconds); }
    void append(const PhaseTimes& other);
    std::string table() const;
};

} // namespace calibrun

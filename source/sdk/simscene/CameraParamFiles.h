#pragma once

#include "CameraRig.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// The camera parameter files a scanner keeps in its folder "/data/camparam/"
// and that the device layer copies into a local folder (the local copy has
// "Q.bin" directly in the folder and "camparam.bin" in place of
// "camparam.yaml", combined with the access key by the repeating-key XOR).
//
// The byte layout of every file is the calibration library's
// (KX::Calibration::CameraParamCodec, CameraParamCodec.h); this class maps
// the simulated rig onto it.
class CameraParamFiles
{
public:
    // File names (the local names; the device keeps Q.bin in "camparamLR/"
    // and the calibration text as "camparam.yaml").
    static const char* const kPl;
    static const char* const kLcRt;
    static const char* const kDistort;
    static const char* const kQ;
    static const char* const kMapParamL;
    static const char* const kMapParamR;
    static const char* const kPrgb;
    static const char* const kCamparamLocal;   // "camparam.bin"
    static const char* const kCamparamDevice;  // "camparam.yaml"
    // The device folder, "/data/camparam/".
    static const char* const kDeviceFolder;

    // The seven binary files by local name.
    static std::map<std::string, std::vector<std::uint8_t>> binaryFiles(const CameraRig& rig);
    // The calibration text (plain).
    static std::string calibrationText(const CameraRig& rig);
    // Every file as the device keeps it, by device path
    // ("/data/camparam/Pl.bin", "/data/camparam/camparamLR/Q.bin",
    // "/data/camparam/camparam.yaml", ...).
    static std::map<std::string, std::vector<std::uint8_t>> deviceFiles(const CameraRig& rig);

    // Writes deviceFiles under root (root + device path; folders created).
    static bool writeDeviceFiles(const CameraRig& rig, const std::string& root, std::string* error = nullptr);
    // Writes the local copy into folder (created): the seven binary files
    // and "camparam.bin", the calibration text XOR the access key (byte i
    // with key byte i mod key length). An empty key writes no camparam.bin.
    static bool writeLocalFolder(const CameraRig& rig, const std::string& folder, const std::string& accessKey,
                                 std::string* error = nullptr);

    // The rig from the seven binary files (by local name). Missing files,
    // wrong sizes, non-finite values or an invalid rig give false with the
    // reason in error; rig is left unchanged then. Fields the binary files
    // do not hold (projector position, depth scale, calibration time) keep
    // the values rig had.
    static bool decodeBinaryFiles(const std::map<std::string, std::vector<std::uint8_t>>& files,
                                  CameraRig& rig, std::string* error = nullptr);
    // Reads the local copy in folder. With a non-empty access key,
    // "camparam.bin" is read as well (when present) and its projector
    // position, depth scale and calibration time are taken.
    static bool readLocalFolder(const std::string& folder, CameraRig& rig, const std::string& accessKey = {},
                                std::string* error = nullptr);
    // The rig from the calibration text; false with the reason when a key
    // is missing or malformed (rig unchanged then).
    static bool parseCalibrationText(const std::string& text, CameraRig& rig, std::string* error = nullptr);
};

} // namespace sim

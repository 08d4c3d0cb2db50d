#pragma once

// The calibration configuration of one calibration manager: the settings of
// the connected scanner's model (read from and written back to its settings
// file), the high-resolution flag, the settings file's path, and the work
// directories of the scanner (and of a paired tracker) with the model's
// algorithm files copied into them.
//
// Work directory W (settings WorkDir): S = W/serial, T = W/tracker serial,
// P = W/tracker serial + "_" + serial. Serials are checked
// (isValidCalibSerial) before they name any folder.
//
// All operations run on the calling thread and take no lock.

#include "CalibModelConfig.h"
#include "CalibSettings.h"
#include "CalibSettingsFile.h"

#include <memory>
#include <string>
#include <vector>

namespace nl {

class CalibConfig
{
public:
    CalibConfig();

    // A new configuration object of the camType's class, its
    // high-resolution flag set by the model's rule.
    static std::unique_ptr<CustomCfg> createModelCfg(int camType, const std::string& calibDir,
                                                     const CalibModelInfo& modelInfo);

    // Creates calibDir, loads the model's settings file (the defaults when
    // it is missing), keeps the values, and writes the file back with every
    // key. A file with a malformed line is not rewritten (that would drop
    // the lines after it): the values read before it are used, the rest are
    // defaults, and the line is logged. False, with nothing changed, for a
    // serial that isValidCalibSerial refuses or camType 17.
    bool init(int camType, const std::string& calibDir, const std::string& serial, CalibModelInfo modelInfo);

    // Creates the work directories (createWorkDirs, createLaserDirs for
    // camType 16) and copies the model's calibration.json and algo.json into
    // S/config (with a tracker also T/config/calibration.json of the tracker
    // model and P/config/calibration.json of the pair). True when every copy
    // succeeded; false at the first that fails, and false without creating
    // anything for a serial (or tracker serial) that is refused.
    bool setupWorkDir(int camType, const std::string& appDir, const std::string& serial, bool hasTracker,
                      const std::string& trackerSerial);
    bool createWorkDirs(const std::string& serial, const std::string& trackerSerial, bool hasTracker);
    bool createLaserDirs(const std::string& serial);

    // The directories setupWorkDir creates, in order, under the work
    // directory workDir.
    static std::vector<std::string> workDirLayout(const std::string& workDir, int camType,
                                                  const std::string& serial, bool hasTracker,
                                                  const std::string& trackerSerial);

    // Copies appDir/config/calibration/<device code>[/newcalib]/calibration.json
    // and then algo.json into W/serial/config; false at the first copy that
    // fails, or for a refused serial or a camType without device code.
    bool copyAlgorithmFiles(int camType, const std::string& appDir, const std::string& serial,
                            bool useNew) const;

    const CalibConfigValues& settings() const { return m_settings; }
    const std::string& workDir() const { return m_settings.WorkDir; }
    bool userDefaultMarkConfig() const { return m_settings.UserDefalutMarkConfig; }
    int frameWidth() const { return m_settings.frameWidth; }
    int frameHeight() const { return m_settings.frameHeight; }
    bool isHighResolution() const { return m_highResolution; }
    const std::string& configPath() const { return m_configPath; }
    const std::string& calibrationFolder() const { return m_calibDir; }
    // The code of the last settings-file load (IniFile codes: 0, 6 no file,
    // 2..5 malformed line) and of the last save (0, 10; -1 when the file was
    // left as it was).
    int lastLoadCode() const { return m_lastLoadCode; }
    int lastSaveCode() const { return m_lastSaveCode; }

private:
    std::string m_calibDir;
    CalibConfigValues m_settings;
    bool m_highResolution = false;
    std::string m_configPath;
    int m_lastLoadCode = 0;
    int m_lastSaveCode = 0;
};

} // namespace nl

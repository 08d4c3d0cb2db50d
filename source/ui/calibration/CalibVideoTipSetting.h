#pragma once

#include <string>

// The "show the tutorial tips" switch of a scanner model: key "VideoTipShow"
// in section "wizard" of the per-model calibration settings file (the path
// the run model's getConfigPath gives). The file is read and written with
// nl::IniFile, so its comments, its order and its other keys stay as they
// are.

// The switch; true when the file, the section or the key is missing, and
// when the value is not a boolean text.
bool readVideoTipShow(const std::string& path);

// Sets the switch and writes the file (created when missing) through a
// temporary file and a rename. False when the file cannot be written or
// cannot be parsed (a malformed file is left untouched rather than cut
// short).
bool writeVideoTipShow(const std::string& path, bool show);

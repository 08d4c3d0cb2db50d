#include "CalibVideoTipSetting.h"

#include "IniFile.h"
#include "LogRecord.h"

#include <QFileInfo>
#include <QString>

namespace {

constexpr const char* kSection = "wizard";
constexpr const char* kKey = "VideoTipShow";

} // namespace

bool readVideoTipShow(const std::string& path)
{
    nl::IniFile ini;
    // A file that is missing or malformed further down still gives what it
    // holds up to there; anything not found reads as shown.
    ini.load(path);
    bool show = true;
    ini.getBoolValueOrDefault(kSection, kKey, &show, true);
    return show;
}

bool writeVideoTipShow(const std::string& path, bool show)
{
    nl::IniFile ini;
    const int loaded = ini.load(path);
    if (loaded == nl::IniFile::kOpenFailed) {
        // A missing file is started afresh; one that is there but cannot be
        // read must not be replaced by a file of one key.
        if (QFileInfo::exists(QString::fromStdString(path))) {
            NL_WARN << "tip switch not written, file unreadable: " << path;
            return false;
        }
    } else if (loaded != nl::IniFile::kOk) {
        // Saving would keep only the lines before the fault.
        NL_WARN << "tip switch not written, " << ini.getErrorMessage() << ": " << path;
        return false;
    }
    // Setting a value drops the comment lines above it; they stay.
    std::string comment;
    const bool commented = ini.getComment(kSection, kKey, &comment) == nl::IniFile::kOk && !comment.empty();
    if (ini.setBoolValue(kSection, kKey, show) != nl::IniFile::kOk
        || (commented && ini.setComment(kSection, kKey, comment) != nl::IniFile::kOk)
        || ini.saveAs(path) != nl::IniFile::kOk) {
        NL_WARN << "tip switch not written: " << ini.getErrorMessage();
        return false;
    }
    return true;
}

#pragma once

#include "StreamInfo.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nl {
class Scan;
} // namespace nl

// The scan workflow's engine holder. It points the scan engine at the
// tracking configuration files beside the program, makes the workflow's own
// scan facade when it is constructed and hands it out; the documents reach
// the shared engine (time estimates, aborts) through it.
class ScanManager
{
    Q_DECLARE_TR_FUNCTIONS(ScanManager)

public:
    // configFolder: the folder of the tracking configuration files (the
    // program's "slam" folder); empty leaves the engine's folder as it is.
    explicit ScanManager(const std::string& configFolder = std::string());
    ~ScanManager();

    ScanManager(const ScanManager&) = delete;
    ScanManager& operator=(const ScanManager&) = delete;

    // The workflow's facade; empty when it could not be made.
    std::shared_ptr<nl::Scan> getScan() const;

    // The depth image size scans of a scanner with these depth streams run
    // on: among the depth image streams (formats 3 and 265) the one 640
    // wide, else the narrowest. False when there is none.
    static bool scanDepthSize(const std::vector<StreamInfo>& depthStreams, int& width, int& height);

    // A scanner connected: reads the tracking configuration of a surface
    // scan (feature registration, general object) at the size scanDepthSize
    // picks and logs the outcome with the file's name (file gets it). 0, or
    // the scan engine's code (0x3030014: the file is missing or unreadable;
    // 0x3030001: the scanner offers no depth image stream).
    std::int32_t checkScannerTrackingConfig(const std::vector<StreamInfo>& depthStreams, std::string* file = nullptr);

    // The text the user is shown for a code of checkScannerTrackingConfig or
    // of the scan facade's preparation; empty for 0 and for the codes that
    // need no notice here.
    static QString trackingConfigNotice(std::int32_t code, const QString& file);

private:
    std::shared_ptr<nl::Scan> m_scan;
};

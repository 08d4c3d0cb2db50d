#include "ScanManager.h"

#include "LogRecord.h"
#include "Scan.h"
#include "ScanCodes.h"

#include <map>

namespace {

// Width of the depth image stream scans prefer.
constexpr int kScanDepthWidth = 640;

} // namespace

ScanManager::ScanManager(const std::string& configFolder)
{
    if (!configFolder.empty()) {
        nl::setTrackingConfigFolder(configFolder);
        NL_INFO << "tracking configuration folder: " << configFolder;
    }
    m_scan = nl::createScan();
    if (!m_scan) {
        NL_ERROR << "ScanManager: the scan facade could not be made";
    }
}

ScanManager::~ScanManager() = default;

std::shared_ptr<nl::Scan> ScanManager::getScan() const
{
    return m_scan;
}

bool ScanManager::scanDepthSize(const std::vector<StreamInfo>& depthStreams, int& width, int& height)
{
    const StreamInfo* choice = nullptr;
    for (const StreamInfo& s : depthStreams) {
        if ((s.format != kx::Format::Depth && s.format != kx::Format::DepthTriggered) || s.width <= 0 ||
            s.height <= 0) {
            continue;
        }
        if (s.width == kScanDepthWidth) {
            choice = &s;
            break;
        }
        if (!choice || s.width < choice->width) {
            choice = &s;
        }
    }
    if (!choice) {
        return false;
    }
    width = choice->width;
    height = choice->height;
    return true;
}

std::int32_t ScanManager::checkScannerTrackingConfig(const std::vector<StreamInfo>& depthStreams, std::string* file)
{
    int width = 0;
    int height = 0;
    if (!scanDepthSize(depthStreams, width, height)) {
        NL_ERROR << "tracking configuration not checked: the scanner offers no depth image stream";
        return nl::scancode::kInvalidArgument;
    }
    const std::map<std::string, std::string> params = {{"scan_mode", "0"},
                                                       {"scan_object", "0"},
                                                       {"depth_width", std::to_string(width)},
                                                       {"depth_height", std::to_string(height)}};
    std::string name;
    const std::int32_t code = nl::checkTrackingConfig(params, &name);
    if (file) {
        *file = name;
    }
    if (code == nl::scancode::kSuccess) {
        NL_INFO << "loaded the tracking configuration for the connected scanner: " << name << " ("
                << width << " x " << height << ")";
    } else {
        NL_ERROR << "the tracking configuration for the connected scanner is missing or unreadable: " << name
                 << " in " << nl::trackingConfigFolder();
    }
    return code;
}

QString ScanManager::trackingConfigNotice(std::int32_t code, const QString& file)
{
    if (code == nl::scancode::kTrackingConfigMissing) {
        return tr("跟踪配置文件 %1 缺失或无法读取，无法扫描，请重新安装程序。")
            .arg(file);
    }
    return QString();
}

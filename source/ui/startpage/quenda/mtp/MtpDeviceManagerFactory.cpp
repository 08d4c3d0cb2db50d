/*
 * Builds the manager with its links in the order ensureDeviceOpen tries them, so a simulated
 * companion that opens is preferred to a USB device.
 */
#include "LibmtpDeviceLink.h"
#include "LogRecord.h"
#include "MtpDeviceManager.h"
#include "SimulatedCompanionLink.h"
#include "UtilProcessStart.h"

namespace mtp {

MtpDeviceManagerBase* createDeviceManager(QObject* parent, const QString& companionFolder)
{
    const std::string folder =
        companionFolder.isEmpty() ? util::programFolder() + "/companions" : companionFolder.toStdString();
    std::vector<std::unique_ptr<DeviceLink>> links;
    for (SimulatedCompanion& description : SimulatedCompanion::loadFolder(folder)) {
        NL_INFO << "Simulated companion " << description.file << ", plugged while " << description.plugMarker
                << " exists";
        // The description is moved into its link, so it has to be logged before this.
        links.push_back(std::make_unique<SimulatedCompanionLink>(std::move(description)));
    }
    links.push_back(std::make_unique<LibmtpDeviceLink>());
    // A non-null parent deletes the manager as its QObject child.
    return new MtpDeviceManager(std::move(links), parent);
}

} // namespace mtp

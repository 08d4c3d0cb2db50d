#include "DeviceSettingRules.h"

#include "CameraManager.h"
#include "NaloScanGlobal.h"
#include "OTAManager.h"
#include "UtilModel.h"

namespace devicesettingrules {

DeviceFacts readDeviceFacts(CameraManager* camera)
{
    DeviceFacts facts;
    if (!camera) {
        return facts;
    }
    nl::ScannerInfo info;
    if (!camera->getOnlineDeviceInfo(info, 0)) {
        return facts;
    }
    facts.connected = true;
    facts.serial = QString::fromStdString(nl::ScannerInfo::text(info.serial));
    facts.firmware = QString::fromStdString(nl::ScannerInfo::text(info.firmware));
    facts.connectMode = info.connectMode;
    facts.modelName = NaloScanGlobal::modelNameFromSerial(facts.serial);
    facts.modelIndex = util::modelIndexFromSerial(facts.serial.toStdString());
    bool supported = false;
    short version = 0;
    camera->readGyroSupport(&supported, &version);
    facts.hasGyro = supported;
    QString target;
    if (OTAManager::instance()->hasNewFirmware(facts.serial, facts.firmware, target) && target != facts.firmware) {
        facts.offeredFirmware = target;
    }
    return facts;
}

QString connectionText(int connectMode)
{
    switch (connectMode) {
    case 0:
        return QStringLiteral("USB");
    case 1:
        return QStringLiteral("Wi-Fi");
    default:
        return QString();
    }
}

QVector<InfoRow> infoRows(const DeviceFacts& facts, int connectMode)
{
    return {
        {"设备型号", facts.modelName},
        {"序列号", facts.serial},
        {"固件版本", facts.firmware},
        {"连接方式", connectionText(connectMode)},
    };
}

bool offersFirmwareUpdate(const DeviceFacts& facts, int connectMode)
{
    return facts.connected && connectMode == 0 && !facts.offeredFirmware.isEmpty();
}

} // namespace devicesettingrules

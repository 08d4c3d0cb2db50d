// Scan-mode parameters of the camera manager: the five parameter maps of
// the connected scanner (one per scan method), the list of scan methods that
// have parameters, and the lookup of one record by mode, feature and scene.
//
// The maps belong to the manager's thread (the GUI thread): every operation
// here runs there, and the device-list handler queues its reset of
// m_curParamMaps and m_availableScanMethods to it, so that no map changes
// under a reader (loadScanParamMaps hands out a reference).

#include "CameraManager.h"

#include "Logger.h"
#include "NaloScanConfig.h"
#include "UtilModel.h"

namespace {

struct MethodFile
{
    const char* path;   // below the program folder
    const char* label;  // log label of the method's map
};

// Scan methods 0 area, 1 cross-line, 2 single-line, 3 parallel multi-line,
// 4 automatic turntable.
const MethodFile kMethodFiles[] = {
    {"/config/param.json", "m_surfaceParamMaps: "},
    {"/config/crosswire_param.json", "m_crossParamMaps: "},
    {"/config/single_line_param.json", "m_singleLineParamMaps: "},
    {"/config/parallel_line_param.json", "m_paralleLineParamMaps: "},
    {"/config/auto_turntable_param.json", "m_autoTurntableParamMaps: "},
};
constexpr int kMethodCount = static_cast<int>(sizeof(kMethodFiles) / sizeof(kMethodFiles[0]));

// The model with a far and a near camera: its scenes carry "_far" / "_near".
constexpr int kFarNearModel = 20;

const char* const kModeKeys[] = {"fastmode", "accuracymode", "highSpeedmode"};
const char* const kSceneKeys[] = {"general", "face", "head", "body", "dark",
                                  "large", "body_large", "tovan_dark", "tovan_reflect"};
// Scenes of the far/near model: the first seven.
constexpr int kFarNearSceneCount = 7;
constexpr int kSceneCount = static_cast<int>(sizeof(kSceneKeys) / sizeof(kSceneKeys[0]));

} // namespace

ScanParamMap* CameraManager::scanParamMapOf(int method)
{
    switch (method) {
    case 0: return &m_surfaceParamMaps;
    case 1: return &m_crossParamMaps;
    case 2: return &m_singleLineParamMaps;
    case 3: return &m_paralleLineParamMaps;
    case 4: return &m_autoTurntableParamMaps;
    default: return nullptr;
    }
}

ScanParamMap& CameraManager::loadScanParamMaps(int method, bool force)
{
    ScanParamMap* map = scanParamMapOf(method);
    if (!map) {
        return m_curParamMaps;
    }
    const std::string serial = getConnectedSerial(0);
    if ((map->isEmpty() || force) && !serial.empty()) {
        const MethodFile& file = kMethodFiles[method];
        m_logger->info("{}{}, serial: {}", file.label, map->size(), serial);
        NaloScanConfig::readScanParamThreshold(QString::fromLatin1(file.path), QString::fromStdString(serial),
                                               *map);
    }
    // Implicitly shared: selecting a method copies no nodes.
    m_curParamMaps = *map;
    return m_curParamMaps;
}

bool CameraManager::getScanModeParam(int method, int mode, int feature, int scene, ScanParamThreshold& out)
{
    const std::string serial = getConnectedSerial(0);
    if (serial.empty()) {
        return false;
    }
    loadScanParamMaps(method, false);

    if (mode < 0 || mode >= static_cast<int>(sizeof(kModeKeys) / sizeof(kModeKeys[0]))) {
        return false;
    }
    const QString modeKey = QString::fromLatin1(kModeKeys[mode]);

    QString featureKey;
    if (feature == 0) {
        featureKey = QStringLiteral("feature");
    } else if (feature == 1 || feature == 2) {
        featureKey = QStringLiteral("marker");
    } else {
        return false;
    }

    QString sceneKey;
    if (util::modelIndexFromSerial(serial) == kFarNearModel) {
        if (scene < 0 || scene >= kFarNearSceneCount) {
            return false;
        }
        sceneKey = QString::fromLatin1(kSceneKeys[scene]);
        const int farNear = m_farNearState.load();
        if (farNear == 0) {
            sceneKey += QStringLiteral("_far");
        } else if (farNear == 1) {
            sceneKey += QStringLiteral("_near");
        }
    } else {
        if (scene < 0 || scene >= kSceneCount) {
            return false;
        }
        sceneKey = QString::fromLatin1(kSceneKeys[scene]);
    }

    const auto modeIt = m_curParamMaps.constFind(modeKey);
    if (modeIt == m_curParamMaps.constEnd()) {
        return false;
    }
    const auto featureIt = modeIt->constFind(featureKey);
    if (featureIt == modeIt->constEnd()) {
        return false;
    }
    const auto sceneIt = featureIt->constFind(sceneKey);
    if (sceneIt == featureIt->constEnd()) {
        return false;
    }
    m_curScanParam = *sceneIt;
    m_hasCurScanParam = true;
    out = *sceneIt;
    return true;
}

bool CameraManager::currentScanParam(ScanParamThreshold& out) const
{
    if (!m_hasCurScanParam) {
        return false;
    }
    out = m_curScanParam;
    return true;
}

bool CameraManager::loadAllScanParamMaps(QVector<int>& methods)
{
    if (!m_availableScanMethods.isEmpty()) {
        methods = m_availableScanMethods;
        return true;
    }
    // Without a scanner the serial is empty and only the entries that serve
    // every model are read.
    const QString serial = QString::fromStdString(getConnectedSerial(0));
    for (int method = 0; method < kMethodCount; ++method) {
        ScanParamMap* map = scanParamMapOf(method);
        map->clear();
        NaloScanConfig::readScanParamThreshold(QString::fromLatin1(kMethodFiles[method].path), serial, *map);
    }
    for (int method = 0; method < kMethodCount; ++method) {
        if (!scanParamMapOf(method)->isEmpty()) {
            methods.append(method);
        }
    }
    m_availableScanMethods = methods;
    return true;
}

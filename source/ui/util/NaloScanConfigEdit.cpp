// Settings of the edit pages ("edit/..."), the scan scenes ("scan",
// "scanScene") and the scanner ("scanner").

#include "NaloScanConfig.h"

#include "JsonConfig.h"

#include <QJsonArray>

namespace {

// Gives typed access to the stored settings of the edit pages, the scan scenes and the scanner.
// The edit-page values are kept per name: a group path and a key select a map, and the name
// selects the entry in it. The other settings are single values under a group and a key, and the
// scenes are translated to and from JSON objects on the way. Each getter and its setter must use
// the same group and key text, and changing that text cuts off the values already stored.
const QString kMeshIsolated = QStringLiteral("edit/mesh/isolatedObjects");
const QString kMeshSharp = QStringLiteral("edit/mesh/sharp");
const QString kMeshSmooth = QStringLiteral("edit/mesh/smooth");
const QString kMeshing = QStringLiteral("edit/mesh/meshing");
const QString kFuse = QStringLiteral("edit/pointCloud/fuse");
const QString kCloudIsolated = QStringLiteral("edit/pointCloud/isolatedObjects");
const QString kOverlap = QStringLiteral("edit/pointCloud/overlapDetection");
const QString kCloudSmooth = QStringLiteral("edit/pointCloud/smooth");
const QString kSimplify = QStringLiteral("edit/pointCloud/simplify");
const QString kEditCommon = QStringLiteral("edit/common");
const QString kScan = QStringLiteral("scan");
const QString kScanScene = QStringLiteral("scanScene");
const QString kScanner = QStringLiteral("scanner");

} // namespace

// ---- Per-name maps of the edit pages ----

double NaloScanConfig::getMeshIsolatedProportion(const QString& name, double defaultValue)
{
    return mapEntry(kMeshIsolated, QStringLiteral("proportionOfIsolatedObject"), name).toDouble(defaultValue);
}

void NaloScanConfig::setMeshIsolatedProportion(const QString& name, double value)
{
    // The value is passed on unchecked; limits such as a valid proportion are up to the caller.
    setMapEntry(kMeshIsolated, QStringLiteral("proportionOfIsolatedObject"), name, value);
}

double NaloScanConfig::getMeshSharpStrength(const QString& name, double defaultValue)
{
    return mapEntry(kMeshSharp, QStringLiteral("strength"), name).toDouble(defaultValue);
}

void NaloScanConfig::setMeshSharpStrength(const QString& name, double value)
{
    setMapEntry(kMeshSharp, QStringLiteral("strength"), name, value);
}

int NaloScanConfig::getMeshSmoothIterations(const QString& name, int defaultValue)
{
    return toIntOr(mapEntry(kMeshSmooth, QStringLiteral("smoothnessIterations"), name), defaultValue);
}

void NaloScanConfig::setMeshSmoothIterations(const QString& name, int value)
{
    setMapEntry(kMeshSmooth, QStringLiteral("smoothnessIterations"), name, value);
}

double NaloScanConfig::getMeshSmoothLevel(const QString& name, double defaultValue)
{
    return mapEntry(kMeshSmooth, QStringLiteral("smoothnessLevel"), name).toDouble(defaultValue);
}

void NaloScanConfig::setMeshSmoothLevel(const QString& name, double value)
{
    setMapEntry(kMeshSmooth, QStringLiteral("smoothnessLevel"), name, value);
}

double NaloScanConfig::getMeshingLevel(const QString& name, double defaultValue)
{
    return mapEntry(kMeshing, QStringLiteral("level"), name).toDouble(defaultValue);
}

void NaloScanConfig::setMeshingLevel(const QString& name, double value)
{
    setMapEntry(kMeshing, QStringLiteral("level"), name, value);
}

int NaloScanConfig::getMeshingProportion(const QString& name, int defaultValue)
{
    // Stored as a whole number, unlike the "proportionOfIsolatedObject" entries, which are
    // fractional; the two are not interchangeable.
    return toIntOr(mapEntry(kMeshing, QStringLiteral("proportion"), name), defaultValue);
}

void NaloScanConfig::setMeshingProportion(const QString& name, int value)
{
    setMapEntry(kMeshing, QStringLiteral("proportion"), name, value);
}

double NaloScanConfig::getMeshTriangleEdgeLen(const QString& name, double defaultValue)
{
    return mapEntry(kMeshing, QStringLiteral("meshTriangleEdgeLen"), name).toDouble(defaultValue);
}

void NaloScanConfig::setMeshTriangleEdgeLen(const QString& name, double value)
{
    setMapEntry(kMeshing, QStringLiteral("meshTriangleEdgeLen"), name, value);
}

double NaloScanConfig::getFuseQuality(const QString& name, double defaultValue)
{
    return mapEntry(kFuse, QStringLiteral("quality"), name).toDouble(defaultValue);
}

void NaloScanConfig::setFuseQuality(const QString& name, double value)
{
    setMapEntry(kFuse, QStringLiteral("quality"), name, value);
}

double NaloScanConfig::getFuseSpacing(const QString& name, double defaultValue)
{
    // The key "spacing" also exists in the overlap detection group. Only the group path keeps the
    // two values apart, so mixing up the constants would read the wrong setting without an error.
    return mapEntry(kFuse, QStringLiteral("spacing"), name).toDouble(defaultValue);
}

void NaloScanConfig::setFuseSpacing(const QString& name, double value)
{
    setMapEntry(kFuse, QStringLiteral("spacing"), name, value);
}

int NaloScanConfig::getPointCloudIsolatedAngle(const QString& name, int defaultValue)
{
    return toIntOr(mapEntry(kCloudIsolated, QStringLiteral("angle"), name), defaultValue);
}

void NaloScanConfig::setPointCloudIsolatedAngle(const QString& name, int value)
{
    setMapEntry(kCloudIsolated, QStringLiteral("angle"), name, value);
}

int NaloScanConfig::getPointCloudIsolatedRadius(const QString& name, int defaultValue)
{
    // The key "radius" is shared with the point cloud smoothing group, again told apart by the
    // group alone.
    return toIntOr(mapEntry(kCloudIsolated, QStringLiteral("radius"), name), defaultValue);
}

void NaloScanConfig::setPointCloudIsolatedRadius(const QString& name, int value)
{
    setMapEntry(kCloudIsolated, QStringLiteral("radius"), name, value);
}

double NaloScanConfig::getPointCloudIsolatedProportion(const QString& name, double defaultValue)
{
    // Same key as the mesh setting of this name, but under the point cloud group, so both pages
    // keep their own value.
    return mapEntry(kCloudIsolated, QStringLiteral("proportionOfIsolatedObject"), name).toDouble(defaultValue);
}

void NaloScanConfig::setPointCloudIsolatedProportion(const QString& name, double value)
{
    setMapEntry(kCloudIsolated, QStringLiteral("proportionOfIsolatedObject"), name, value);
}

double NaloScanConfig::getOverlapDetectionSpacing(const QString& name, double defaultValue)
{
    return mapEntry(kOverlap, QStringLiteral("spacing"), name).toDouble(defaultValue);
}

void NaloScanConfig::setOverlapDetectionSpacing(const QString& name, double value)
{
    setMapEntry(kOverlap, QStringLiteral("spacing"), name, value);
}

int NaloScanConfig::getPointCloudSmoothIterations(const QString& name, int defaultValue)
{
    // The key is "iterations" here, while the mesh group uses "smoothnessIterations"; the two
    // smoothing groups do not share a naming scheme.
    return toIntOr(mapEntry(kCloudSmooth, QStringLiteral("iterations"), name), defaultValue);
}

void NaloScanConfig::setPointCloudSmoothIterations(const QString& name, int value)
{
    setMapEntry(kCloudSmooth, QStringLiteral("iterations"), name, value);
}

int NaloScanConfig::getPointCloudSmoothRadius(const QString& name, int defaultValue)
{
    return toIntOr(mapEntry(kCloudSmooth, QStringLiteral("radius"), name), defaultValue);
}

void NaloScanConfig::setPointCloudSmoothRadius(const QString& name, int value)
{
    setMapEntry(kCloudSmooth, QStringLiteral("radius"), name, value);
}

double NaloScanConfig::getSimplifyWeight(const QString& name, double defaultValue)
{
    return mapEntry(kSimplify, QStringLiteral("weight"), name).toDouble(defaultValue);
}

void NaloScanConfig::setSimplifyWeight(const QString& name, double value)
{
    setMapEntry(kSimplify, QStringLiteral("weight"), name, value);
}

// ---- Group "edit/common" ----

int NaloScanConfig::getModelBackColor(int defaultValue)
{
    // From here on a setting has one value for the whole program, so there is no name and no map
    // lookup.
    return intValue(kEditCommon, QStringLiteral("modelBackColor"), defaultValue);
}

void NaloScanConfig::setModelBackColor(int value)
{
    store(kEditCommon, QStringLiteral("modelBackColor"), value);
}

int NaloScanConfig::getModelSetting(int defaultValue)
{
    return intValue(kEditCommon, QStringLiteral("modelSetting"), defaultValue);
}

void NaloScanConfig::setModelSetting(int value)
{
    store(kEditCommon, QStringLiteral("modelSetting"), value);
}

int NaloScanConfig::getViewSetting(int defaultValue)
{
    return intValue(kEditCommon, QStringLiteral("viewSetting"), defaultValue);
}

void NaloScanConfig::setViewSetting(int value)
{
    store(kEditCommon, QStringLiteral("viewSetting"), value);
}

// ---- Groups "scan", "scanScene" and "scanner" ----

namespace {

// The integer converter comes in as a plain function pointer from the member functions, so this
// free function needs no access to NaloScanConfig. That works only while toIntOr is a static
// member.
ScanSceneParam sceneFromJson(const QJsonObject& object, int (*toInt)(const QJsonValue&, int))
{
    ScanSceneParam scene;
    scene.name = object.value(QStringLiteral("name")).toString();
    // Missing members are tolerated: the numbers fall back on 0, the name on empty text and the
    // texture flag on false, so a partly filled object still yields a usable scene.
    scene.accuracy = toInt(object.value(QStringLiteral("accuracy")), 0);
    scene.mode = toInt(object.value(QStringLiteral("mode")), 0);
    scene.object = toInt(object.value(QStringLiteral("object")), 0);
    scene.texture = object.value(QStringLiteral("texture")).toBool(false);
    return scene;
}

// Counterpart of sceneFromJson. A member added to one has to be added to the other under the same
// key, or it is lost between saving and loading.
QJsonObject sceneToJson(const ScanSceneParam& scene)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), scene.name);
    object.insert(QStringLiteral("accuracy"), scene.accuracy);
    object.insert(QStringLiteral("mode"), scene.mode);
    object.insert(QStringLiteral("object"), scene.object);
    object.insert(QStringLiteral("texture"), scene.texture);
    return object;
}

} // namespace

bool NaloScanConfig::getAudioWarn(bool defaultValue)
{
    return boolValue(kScan, QStringLiteral("audioWarn"), defaultValue);
}

void NaloScanConfig::setAudioWarn(bool value)
{
    store(kScan, QStringLiteral("audioWarn"), value);
}

bool NaloScanConfig::getScanGuide(bool defaultValue)
{
    return boolValue(kScan, QStringLiteral("scanGuide"), defaultValue);
}

void NaloScanConfig::setScanGuide(bool value)
{
    store(kScan, QStringLiteral("scanGuide"), value);
}

QList<ScanSceneParam> NaloScanConfig::getScanSceneList()
{
    QList<ScanSceneParam> scenes;
    const QJsonValue value = storedValue(kScan, QStringLiteral("scanSceneList"));
    // An absent setting and one of the wrong type both give an empty list, so the caller cannot
    // tell them from a stored empty list.
    if (!value.isArray()) {
        return scenes;
    }
    // An element that is not an object becomes an empty object and therefore a scene with an empty
    // name and zeros; it is not dropped, so positions in the list stay as stored.
    for (const QJsonValue& element : value.toArray()) {
        scenes.append(sceneFromJson(element.toObject(), &NaloScanConfig::toIntOr));
    }
    return scenes;
}

// Replaces the whole stored list. To change one scene, read the list, edit it and pass all of it
// back; an empty list is stored as an empty array.
void NaloScanConfig::setScanSceneList(const QList<ScanSceneParam>& scenes)
{
    QJsonArray array;
    for (const ScanSceneParam& scene : scenes) {
        array.append(sceneToJson(scene));
    }
    store(kScan, QStringLiteral("scanSceneList"), array);
}

ScanSceneParam NaloScanConfig::getLastSceneParam()
{
    const QJsonValue value = storedValue(kScan, QStringLiteral("lastSceneParam"));
    // Without a stored object the result is a default-built ScanSceneParam, so its values come
    // from the type's own initialisers and not from the zeros of sceneFromJson.
    if (!value.isObject()) {
        return ScanSceneParam();
    }
    return sceneFromJson(value.toObject(), &NaloScanConfig::toIntOr);
}

// Uses the same object layout as the elements of "scanSceneList", but keeps a copy of its own:
// later changes to the list do not reach it.
void NaloScanConfig::setLastSceneParam(const ScanSceneParam& scene)
{
    store(kScan, QStringLiteral("lastSceneParam"), sceneToJson(scene));
}

// Unlike the scene list, this group has no fixed keys: its child keys are the names, and the map
// is collected from whatever is present.
QMap<QString, QVariant> NaloScanConfig::getScanScenes()
{
    QMap<QString, QVariant> scenes;
    for (const QString& name : jsonConfig().childKeys(kScanScene)) {
        // The stored value is wrapped as it is and not translated into a ScanSceneParam, so the
        // caller has to unpack the variant.
        scenes.insert(name, QVariant::fromValue(storedValue(kScanScene, name)));
    }
    return scenes;
}

void NaloScanConfig::setScanScenes(const QMap<QString, QVariant>& scenes)
{
    // Writes only the names in the map. Names already stored but missing from it are left alone,
    // so passing a smaller map removes nothing, and an empty map changes nothing.
    for (auto it = scenes.constBegin(); it != scenes.constEnd(); ++it) {
        store(kScanScene, it.key(), QJsonValue::fromVariant(it.value()));
    }
}

int NaloScanConfig::getWifiChannel(int defaultValue)
{
    return intValue(kScanner, QStringLiteral("wifiChannel"), defaultValue);
}

void NaloScanConfig::setWifiChannel(int value)
{
    store(kScanner, QStringLiteral("wifiChannel"), value);
}

int NaloScanConfig::getWifiMode()
{
    // The default is fixed at 0 here, whereas for the channel the caller chooses it.
    return intValue(kScanner, QStringLiteral("wifiMode"), 0);
}

void NaloScanConfig::setWifiMode(int value)
{
    store(kScanner, QStringLiteral("wifiMode"), value);
}

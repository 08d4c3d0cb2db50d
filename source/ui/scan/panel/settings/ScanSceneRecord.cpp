/*
 * Converts scan settings to the text values of a project's scene record and reads them back.
 * Loading compares the record's camera type with the connected device type and, when they differ,
 * starts a new scene that keeps only the distance limits. Imported records come from a variant map
 * instead and touch no project.
 */
#include "ScanSceneRecord.h"

#include "NaloProject.h"

#include <QDebug>

#include <algorithm>

namespace scansettings {

std::string sceneInt(int value)
{
    return std::to_string(value);
}

std::string sceneBool(bool value)
{
    return value ? "1" : "0";
}

// Returns -1 without a project, otherwise the result of saveScanScene. An empty list still saves.
int storeScene(nl::NaloProject* project, const std::vector<std::pair<std::string, std::string>>& values)
{
    if (project == nullptr) {
        return -1;
    }
    for (const auto& entry : values) {
        project->setScanSceneValue(entry.first, entry.second);
    }
    return project->saveScanScene();
}

SceneChoice loadScene(nl::NaloProject& project, int deviceType)
{
    SceneChoice choice;
    // Read before reloadScanScene, so the choice carries the limits the project held until then;
    // moving these below the reload would return the reloaded ones. -1 stands for no stored limit.
    choice.distanceLow = project.scanSceneInt(scenekey::kDistanceLow, -1);
    choice.distanceHigh = project.scanSceneInt(scenekey::kDistanceHigh, -1);
    project.reloadScanScene();
    // A record with no camera type reads as 0, so any non-zero device type counts as a change.
    if (project.scanSceneInt(scenekey::kCamType, 0) != deviceType) {
        choice.reset = true;
        std::map<std::string, std::string> scene;
        scene[scenekey::kCamType] = sceneInt(deviceType);
        // The limits are kept only as a pair: with 300 and -1, neither enters the new scene.
        if (choice.distanceLow != -1 && choice.distanceHigh != -1) {
            scene[scenekey::kDistanceLow] = sceneInt(choice.distanceLow);
            scene[scenekey::kDistanceHigh] = sceneInt(choice.distanceHigh);
        }
        project.setScanScene(scene);
        qInfo().noquote() << "scanDistance: new CamType、 the scanDistanceLow  is " << choice.distanceLow
                          << ",the scanDistanceHigh is :" << choice.distanceHigh;
    }
    choice.accuracy = project.scanSceneInt(scenekey::kAccuracy, -1);
    choice.alignment = project.scanSceneInt(scenekey::kAlignment, -1);
    choice.object = project.scanSceneInt(scenekey::kObject, -1);
    choice.planeRatio = project.scanSceneInt(scenekey::kPlaneRatio, kDefaultPlaneRatio);
    choice.clearPlane = project.scanSceneBool(scenekey::kClearPlane, false);
    return choice;
}

// A missing key gives 0 or false, not the -1 that loadScene uses for an absent choice.
ImportedScene importedScene(const QVariantMap& record)
{
    ImportedScene scene;
    scene.accuracy = record.value(QString::fromLatin1(scenekey::kAccuracy)).toInt();
    scene.alignment = record.value(QString::fromLatin1(scenekey::kAlignment)).toInt();
    scene.object = record.value(QString::fromLatin1(scenekey::kObject)).toInt();
    scene.colour = record.value(QString::fromLatin1(scenekey::kColour)).toBool();
    scene.clearPlane = record.value(QString::fromLatin1(scenekey::kClearPlane)).toBool();
    // Limits the ratio to 0 to 100: 150 becomes 100 and -5 becomes 0.
    scene.planeRatio = std::clamp(record.value(QString::fromLatin1(scenekey::kPlaneRatio)).toDouble(), 0.0, 100.0);
    scene.distanceLow = record.value(QString::fromLatin1(scenekey::kDistanceLow)).toInt();
    scene.distanceHigh = record.value(QString::fromLatin1(scenekey::kDistanceHigh)).toInt();
    return scene;
}

} // namespace scansettings

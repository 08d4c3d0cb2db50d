#pragma once

// One push on its thread (private to the library).

#include "ScanPanelTimings.h"
#include "ScanSettingsPush.h"

#include "PropertyValue.h"

#include <QMetaObject>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace nl {
class Logger;
}

std::shared_ptr<nl::Logger> pushLogger();

class ScanSettingsPush::Run
{
public:
    Run(ScanSettingsPush& owner, const ScanPushInput& input);

    ScanPushResult push();
    // Exposure and gain for the current zoom, then sigSetDepthCameraGain
    // and sigParamUpdateEnd.
    void refreshExposure();

private:
    void pause(int ms);
    // Camera writes to the scanner; a refused one is logged (failure, or a
    // line naming the property) and noted in the result.
    void write(int stream, int property, const nl::PropertyValue& value, const char* failure);
    void writeInt(int stream, int property, int value, const char* failure);
    void writeFloat(int stream, int property, float value);
    void writeByte(int stream, int property, std::uint8_t value, const char* failure);
    void writeWords(int stream, int property, std::initializer_list<std::int32_t> words, const char* failure);
    void setParam(const char* name, int value, int deviceType, int option);
    void copyCameraParams();

    // Exposure and gain by the depth camera's zoom (m_exposure, m_gain).
    void chooseExposure();
    void programOwnScanner();
    void exposureRoutine(int limit, int laserLuminance, int fillLuminance);
    void fillLightOff();
    // Returns the gray factor the scanner takes.
    float programOtherScanner();
    void lightFlash();

    ScanSettingsPush& m_owner;
    const ScanPushInput& m_in;
    CameraManager* m_camera;
    std::shared_ptr<ScanManager> m_scan;
    ScanPanelTimings m_timings;
    ScanPushResult m_result;
    float m_exposure = 0.0f;
    float m_gain = 0.0f;
    int m_near = 0;
    int m_far = 0;
};

template <typename F>
void ScanSettingsPush::post(F call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::AutoConnection);
}

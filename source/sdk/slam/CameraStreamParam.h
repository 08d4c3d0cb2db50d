#pragma once

#include "DepthFrameType.h"
#include "SensorCoordRotate.h"

#include "Matrix4x4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace AS {

// How a scanner's streams are set up for one camera parameter set: depth
// scale, depth limits, the image sizes of the depth, infrared and colour
// streams, the input mode, the sensor rotation and the depth clip radius.
//
// Stored as "Stream.bin" beside the camera files; little-endian, no padding,
// exactly kFileSize bytes:
//    0 char[4] "NSSP"
//    4 u32 version (1)
//    8 f32 depth scale (millimetres per depth unit, > 0)
//   12 f32 far depth limit, 16 f32 near depth limit
//   20 u16 depth width, 22 u16 depth height,
//   24 u16 infrared width, 26 u16 infrared height,
//   28 u16 colour width, 30 u16 colour height
//   32 i32 colour channels
//   36 i32 input mode (DepthFrameType)
//   40 i32 depth clip radius (pixels, 0 = none)
//   44 i32 sensor rotation (SensorCoordRotate, -1 to 5)
// The sensor rotation matrix is not stored; it follows from the rotation.
class CameraStreamParam
{
public:
    static constexpr std::size_t kFileSize = 48;
    static constexpr std::uint32_t kFileVersion = 1;

    // Depth scale 0.1, limits 1e10 and 0.1, depth and infrared 640 x 400,
    // colour 1280 x 800 with 3 channels, depth images, clip radius 0, no
    // sensor rotation (-1).
    CameraStreamParam() = default;
    CameraStreamParam(float depthScale, float depthFar, float depthNear, int depthWidth, int depthHeight,
                      int irWidth, int irHeight, int colorWidth, int colorHeight, int inputMode);

    float getDepthScale() const { return m_depthScale; }
    float getDepthFar() const { return m_depthFar; }
    float getDepthNear() const { return m_depthNear; }
    int getDepthWidth() const { return m_depthWidth; }
    int getDepthHeight() const { return m_depthHeight; }
    int getIrWidth() const { return m_irWidth; }
    int getIrHeight() const { return m_irHeight; }
    int getColorWidth() const { return m_colorWidth; }
    int getColorHeight() const { return m_colorHeight; }
    int getColorChannels() const { return m_colorChannels; }
    int getInputMode() const { return m_inputMode; }
    int getDepthClipRadius() const { return m_depthClipRadius; }

    // Stores the rotation code and the matrix that belongs to it.
    void setSensorRotate(int rotate);
    int getSensorRotate() const { return m_sensorRotate; }
    const DIZ::Matrix4x4& getSensorRotateMatrix() const { return m_sensorRotateMatrix; }
    // The matrix of a rotation code: a turn about z by 90 degrees per step
    // for 1 to 3, the identity for every other code.
    static DIZ::Matrix4x4 CalcSensorRotateMatrix(int rotate);

    void setDepthClipRadius(int radius) { m_depthClipRadius = radius; }

    // Whether two records describe the same stream set-up: depth scales
    // within 1e-6, equal sizes, colour channels, input mode and sensor
    // rotation (the clip radius is a processing setting and not compared).
    bool isSameStream(const CameraStreamParam& other) const;

    // The file bytes (layout above).
    std::vector<std::uint8_t> toBytes() const;
    // Decodes file bytes; false with the reason (param unchanged) for a
    // wrong size, tag or version, or values outside their ranges.
    static bool fromBytes(const std::vector<std::uint8_t>& bytes, CameraStreamParam& param,
                          std::string* error = nullptr);

    // Writes the file (through a temporary file beside it, so a failed
    // write leaves an older file whole). False when it cannot be written.
    bool write(const std::string& path) const;
    // Reads a file written by write; false with the reason (param
    // unchanged) when it is missing, truncated or corrupt.
    static bool read(const std::string& path, CameraStreamParam& param, std::string* error = nullptr);

private:
    float m_depthScale = 0.1f;
    float m_depthFar = 1e10f;
    float m_depthNear = 0.1f;
    int m_depthWidth = 640;
    int m_depthHeight = 400;
    int m_irWidth = 640;
    int m_irHeight = 400;
    int m_colorWidth = 1280;
    int m_colorHeight = 800;
    int m_colorChannels = 3;
    int m_inputMode = DEPTH_FRAME_IMAGE;
    int m_depthClipRadius = 0;
    int m_sensorRotate = SENSOR_COORD_ROTATE_NONE;
    DIZ::Matrix4x4 m_sensorRotateMatrix;
};

} // namespace AS

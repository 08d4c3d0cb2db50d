#include "Processor.h"

#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "DeviceAccess.h"
#include "FileUtils.h"
#include "MarkPointUtils.h"
#include "Manager.h"

#include "LogRecord.h"
#include "UtilFile.h"
#include "UtilText.h"

#include <opencv2/core.hpp>

#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace nl {

namespace {

// The camera parameter files of a parameter folder, in copy order.
const char* const kCameraFiles[] = {"/Pl.bin",   "/LC_RT.bin",        "/Prgb.bin",        "/Distort.bin",
                                    "/Q.bin",    "/mapparamR.bin",    "/mapparamL.bin",   "/Stream.bin",
                                    "/camparam.bin"};

// The stream parameter record of the processor's current set-up.
AS::CameraStreamParam currentStream(const Processor& p)
{
    // A processor that never read a device's depth scale uses the
    // process-wide one: a record with scale 0 cannot be read back.
    const float scale = p.m_depthScale > 0.0f ? p.m_depthScale : Processor::processDepthScale();
    AS::CameraStreamParam stream(scale, 1e10f, 0.1f, p.m_depthWidth, p.m_depthHeight, p.m_irWidth, p.m_irHeight,
                                 p.m_rgbWidth, p.m_rgbHeight, p.m_inputMode);
    stream.setSensorRotate(p.m_sensorRotate);
    return stream;
}

} // namespace

// ---------------------------------------------------------------------------
// Camera files

void Processor::copyCameraFiles(const std::string& sourceFolder, const std::string& destinationParent,
                                const std::string& destinationName)
{
    const std::string destination = AS::FileUtils::ConcatPaths(destinationParent, destinationName);
    AS::FileUtils::MakeDir(destination, false);
    for (const char* name : kCameraFiles) {
        const std::string source = sourceFolder + name;
        const std::string target = destination + name;
        if (!util::copyFile(source, target)) {
            NL_INFO << "Failed to copy the camera file! Source file path: " << source
                    << ", Dest file path: " << target;
        }
    }
}

bool Processor::setMarkerParameters()
{
    const Eigen::Matrix4d& q = m_cameraParams.getQ();
    cv::Mat qMat(4, 4, CV_64F);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            qMat.at<double>(r, c) = q(r, c);
    }
    AS::MarkPointUtils::SetQMat(qMat);

    // The marker detector matches the two infrared images: their epipolar
    // direction is that of the stereo baseline (left to right camera); a set
    // without stereo extrinsics falls back on the depth-to-colour ones.
    const Eigen::Vector3d& t =
        m_cameraParams.hasStereoRT() ? m_cameraParams.getStereoRT().T : m_cameraParams.getRT().T;
    AS::MarkPointUtils::SetEpipolarDir(std::fabs(t.x()) > std::fabs(t.y()));
    const AS::CameraParams::Intrinsics& origin = m_cameraParams.getPLOrigin();
    AS::MarkPointUtils::SetCalibrationSize(origin.width, origin.height);

    NL_INFO << "start setMarkerParameters!";
    const MarkerDetectionParams& mp = m_markerParams;
    const bool thresholds = AS::MarkPointUtils::setMarkerThreshold(mp.minAb, mp.maxMeanFitError, mp.maxMaxFitError,
                                                                   mp.minWidthHeight, mp.epipolarError);
    const bool diameter = AS::MarkPointUtils::setMarkerDiameter(mp.diameter);
    const bool ab = AS::MarkPointUtils::setEllipseAbThreshold(mp.abThreshold);
    if (!thresholds || !diameter || !ab)
        NL_INFO << "setMarkerThreshold failed!";

    // The marker camera file is kept combined with the device access key.
    std::size_t size = 0;
    std::unique_ptr<char[]> file(util::readFileBytes(m_cameraParamDir + "/camparam.bin", size));
    if (!file)
        size = 0;
    const std::string key = deviceAccessKey();
    static const char kEmpty[1] = {0};
    std::unique_ptr<char[]> combined(
        util::xorWithKey(file ? file.get() : kEmpty, static_cast<int>(size), key.c_str()));
    std::vector<std::uint8_t> bytes;
    if (combined)
        bytes.assign(combined.get(), combined.get() + size + 1);
    else
        bytes.assign(1, 0);

    const bool result = AS::MarkPointUtils::setCamparam(bytes);
    if (!result)
        NL_INFO << "markPoint setCamparam error!";
    AS::MarkPointUtils::setRemapFlag(false);
    return result;
}

// ---------------------------------------------------------------------------
// Camera parameter sets

bool Processor::loadCameraParams(const std::string& folder, AS::CameraParams& params,
                                 const AS::CameraStreamParam* stream)
{
    std::string error;
    if (!AS::CameraParams::LoadCameraParams(folder, params, &error)) {
        NL_WARN << "load camera params failed: " << folder << ": " << error;
        return false;
    }
    if (!params.hasStreamParam() && stream)
        params.setStreamParam(*stream);
    if (params.hasRT()) {
        // Depth camera to colour camera: X' = R X + T.
        const Eigen::Matrix4d m = params.getRT().matrix();
        DIZ::Matrix4x4 depthToColor;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                depthToColor(r, c) = m(r, c);
        }
        m_depthToColor = depthToColor;
    }
    return true;
}

void Processor::writeStreamParams(int accuracy, int depthWidth, int depthHeight, int irWidth, int irHeight)
{
    if (m_workState.load() == 0)
        return;
    m_scanAccuracy = accuracy;
    m_depthWidth = static_cast<std::uint16_t>(depthWidth);
    m_depthHeight = static_cast<std::uint16_t>(depthHeight);
    m_irWidth = static_cast<std::uint16_t>(irWidth);
    m_irHeight = static_cast<std::uint16_t>(irHeight);
    if (hasManager()) {
        addCameraParams(m_cameraParamDir);
        return;
    }
    const AS::CameraStreamParam stream = currentStream(*this);
    if (!stream.write(m_cameraParamDir + "/Stream.bin"))
        NL_WARN << "write stream params failed: " << m_cameraParamDir;
    m_cameraParams.setStreamParam(stream);
}

bool Processor::addCameraParams(const std::string& dir)
{
    const AS::CameraStreamParam stream = currentStream(*this);
    if (!stream.write(dir + "/Stream.bin"))
        NL_WARN << "write stream params failed: " << dir;

    AS::CameraParams params;
    if (!loadCameraParams(m_cameraParamDir, params, &stream))
        return false;

    // The manager may only be used under the state mutex (the loop and the
    // manager's release take it too).
    std::lock_guard<StateMutex> lock(m_slamMutex);
    if (!m_pSLAM) {
        NL_WARN << "add camera params failed, m_pSLAM is nullptr!";
        return false;
    }
    const std::map<int, AS::CameraParams> known = m_pSLAM->getCameraParamsMap();
    for (const auto& entry : known) {
        if (entry.second.isSameAs(params)) {
            m_currentCameraIndex = entry.first;
            return false;
        }
    }
    copyCameraFiles(dir, m_projectPath, "param" + std::to_string(known.size()));
    m_pSLAM->setCameraParams(m_nextCameraIndex, params);
    m_currentCameraIndex = m_nextCameraIndex;
    ++m_nextCameraIndex;
    return true;
}

bool Processor::reloadCameraParams()
{
    return loadCameraParams(m_paramPath, m_cameraParams, nullptr);
}

float Processor::parseFloat(const std::string& text)
{
    // Either '.' or the locale's decimal point separates the fraction.
    const char* point = std::localeconv()->decimal_point;
    const char localePoint = (point && point[0] != '\0' && point[1] == '\0') ? point[0] : '.';
    std::size_t count = 0;
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.' || text[i] == localePoint) {
            ++count;
            at = i;
        }
    }
    if (count != 1)
        return std::stof(text);
    // One separator: read it as the locale's, so that the standard
    // conversion sees the whole number with its sign.
    std::string local = text;
    local[at] = localePoint;
    return std::stof(local);
}

} // namespace nl

/*
 * Carries scan settings between the text parameter map and the processor's typed setters.
 * setScanParams parses whatever settings a map holds and applies them, and the single setters do
 * the same for values that already have a type. getScanParams goes the other way and joins stored
 * entries of m_params with live figures of the processor, which depend on how far the work state
 * has come. None of the setters here writes m_params itself.
 */
#include "Scan.h"

#include "ParamMapText.h"

#include "LogRecord.h"
#include "ScanCodes.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace nl {

namespace {

std::string sixDecimals(double value)
{
    // 0.5 becomes "0.500000". snprintf cuts a number too long for the array and still terminates
    // it.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

// The integer part of a depth bound, saturated to the int range.
int integerPart(double value)
{
    // NaN needs its own test, since it would pass both comparisons below as false and reach a cast
    // that is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    // Converting a double outside the int range is undefined, so the limits are tested before the
    // cast: 650.9 gives 650, -3.7 gives -3 and 1e12 gives 2147483647.
    if (truncated >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(truncated);
}

// Scan step of a work state: 1 scanned, 2 fused, 3 meshed, 4 textured.
int scanStepOf(int workState)
{
    // Only the listed states count as a finished step. One in between, such as 4 or 6, gives 0 and
    // not the last step reached.
    switch (workState) {
    case 3:
    case 10:
        return 1;
    case 5:
        return 2;
    case 7:
        return 3;
    case 9:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Settings whose text is empty are skipped and leave the processor as it is. std::stoi throws on
// text that is not a number; settings handled before that point stay applied.
void Scan::setScanParams(const ParamMap& params)
{
    const std::string& depthWidth = paramText(params, "depth_width");
    const std::string& depthHeight = paramText(params, "depth_height");
    const std::string& irWidth = paramText(params, "ir_width");
    const std::string& irHeight = paramText(params, "ir_height");
    // The four sizes go together: if just ir_height is empty, the depth size is not applied
    // either.
    if (!depthWidth.empty() && !depthHeight.empty() && !irWidth.empty() && !irHeight.empty()) {
        // All four are converted before any is applied.
        const int dw = std::stoi(depthWidth);
        const int dh = std::stoi(depthHeight);
        const int iw = std::stoi(irWidth);
        const int ih = std::stoi(irHeight);
        m_processor.setDepthSize(dw, dh);
        m_processor.setIrSize(iw, ih);
    }
    const std::string& scanMode = paramText(params, "scan_mode");
    if (!scanMode.empty()) {
        m_processor.setAlignMode(std::stoi(scanMode));
    }
    const std::string& scanTexture = paramText(params, "scan_texture");
    if (!scanTexture.empty()) {
        m_processor.setTextureOn(std::stoi(scanTexture) != 0);
    }
    const std::string& clipPlane = paramText(params, "clip_plane");
    if (!clipPlane.empty()) {
        m_processor.setClipPlane(std::stoi(clipPlane) != 0);
    }
}

// Without stored parameters out is left untouched. Otherwise the listed keys are overwritten and
// other entries of out remain.
std::int32_t Scan::getScanParams(ParamMap& out)
{
    if (m_params.empty()) {
        return scancode::kNoScanParams;
    }
    for (const char* key : {"depth_scale", "depth_width", "depth_height", "ir_width", "ir_height", "rgb_width",
                            "rgb_height", "scan_accuracy", "scan_mode"}) {
        out[key] = paramText(m_params, key);
    }
    // The pattern comes from the member that setScanPattern writes, not from the entry of the same
    // name in m_params.
    out["scan_pattern"] = m_scanPattern;
    // The origin model the scan was prepared with (empty for none): the
    // sub-project keeps it with the other scan parameters.
    for (const char* key : {"scan_object", "scan_texture", "scanner_name", "model_path"}) {
        out[key] = paramText(m_params, key);
    }
    // Read once, so that all the thresholds below judge the same state even if the scan loop moves
    // on meanwhile.
    const int state = m_processor.workState();
    // Counts are written with decimals too: 120 valid frames give "120.000000", and a state below
    // 3 gives "0.000000".
    out["frame_count"] = sixDecimals(state >= 3 ? m_processor.validFrames() : 0.0);
    out["point_pitch"] = sixDecimals(state >= 4 ? m_processor.frameDensity() : 0.0);
    // 0.5 is what gets reported if the call below leaves its argument alone.
    double pitch = 0.5;
    getRecommendPointPitch(pitch);
    out["recommend_point_pitch"] = sixDecimals(pitch);
    out["fuse_file_name"] = state >= 5 ? m_processor.fusePath() : std::string();
    out["mesh_file_name"] = state >= 5 ? m_processor.meshPath() : std::string();
    out["param_index"] = std::to_string(m_processor.nextCameraIndex());
    out["scan_step"] = std::to_string(scanStepOf(state));
    return scancode::kSuccess;
}

void Scan::setScanPattern(int pattern)
{
    // The mask ignores the bit of value 4: patterns 0 and 4 give flag 0, while 1, 5 and 6 give
    // flag 1.
    m_processor.setPatternFlag((pattern & ~4) != 0 ? 1 : 0);
    // The preview reads the frames of the chosen pattern too: the point
    // frames of a laser-line pattern, else depth images.
    m_processor.setInputMode(Processor::inputModeOfPattern(pattern));
    m_scanPattern = std::to_string(pattern);
}

bool Scan::isPatternScan()
{
    return m_processor.patternFlag() != 0;
}

// Modes 1 and 2 both select align mode 1 and the others 0. The number itself is kept, so
// getScanMode returns 2 after a call with 2.
bool Scan::setScanMode(int mode)
{
    m_scanMode = mode;
    return m_processor.setAlignMode(mode == 1 || mode == 2 ? 1 : 0);
}

int Scan::getScanMode()
{
    return m_scanMode;
}

void Scan::setTexture(int on)
{
    m_processor.setTextureOn(on != 0);
}

// Does nothing in work state 0; initScan is what moves the state to 1.
void Scan::setStreamResolution(int accuracy, int depthWidth, int depthHeight, int irWidth, int irHeight)
{
    if (m_processor.workState() == 0) {
        return;
    }
    m_processor.writeStreamParams(accuracy, depthWidth, depthHeight, irWidth, irHeight);
}

void Scan::setDepthSize(int width, int height)
{
    m_processor.setDepthSize(width, height);
}

void Scan::setIrSize(int width, int height)
{
    m_processor.setIrSize(width, height);
}

void Scan::setClipPlane(bool on)
{
    m_processor.setClipPlane(on);
}

void Scan::setClipPlaneRatio(float ratio)
{
    m_processor.setClipPlaneRatio(ratio);
}

float Scan::getClipPlaneRatio()
{
    return m_processor.clipPlaneRatio();
}

void Scan::setScanBox(const std::vector<DIZ::Vector3>& corners)
{
    m_processor.setScanBox(corners);
}

void Scan::setZmax(int z)
{
    m_processor.setZmax(z);
}

// The limits are kept in two forms: whole numbers for filterPointFrame and the exact values for
// the processor. A range of 200.7 to 650.9 filters points from 200 to 650, so a point at 650.5 is
// dropped.
void Scan::setDepthRange(double minDepth, double maxDepth)
{
    m_depthMin = integerPart(minDepth);
    m_depthMax = integerPart(maxDepth);
    m_processor.setDepthRange(minDepth, maxDepth);
}

void Scan::setMarkerDetectionParams(MarkerDetectionParams params)
{
    m_processor.setMarkerParams(params);
}

bool Scan::setCameraParams(const std::string& folder)
{
    return m_processor.addCameraParams(folder);
}

bool Scan::reloadCameraParams()
{
    return m_processor.reloadCameraParams();
}

} // namespace nl

// The rig as the camera parameter record, and its calibration text (the
// file format itself is the calibration library's CameraParamCodec).
#include "CameraParamFiles.h"
#include "CameraRigParamSet.h"

namespace sim {

namespace {

// The coefficient order k1, k2, p1, p2, k3 is the one OpenCV uses. fromParamCamera reads the same
// indices, so change both together.
KX::Calibration::ParamCamera toParamCamera(const CameraIntrinsics& k)
{
    KX::Calibration::ParamCamera out;
    out.width = k.width;
    out.height = k.height;
    out.fx = k.fx;
    out.fy = k.fy;
    out.cx = k.cx;
    out.cy = k.cy;
    out.distortion = {k.distortion.k1, k.distortion.k2, k.distortion.p1, k.distortion.p2, k.distortion.k3};
    return out;
}

// Copies a block that starts at row 0 and column col0, row by row. N must be at least rows * cols,
// or the writes run past the array. rigBlock<3>(m, 3, 1, 3) picks m(0, 3), m(1, 3) and m(2, 3),
// the translation.
template <std::size_t N> std::array<double, N> rigBlock(const DIZ::Matrix4x4& m, int rows, int cols, int col0 = 0)
{
    std::array<double, N> out{};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            out[std::size_t(r * cols + c)] = m(r, col0 + c);
        }
    }
    return out;
}

bool textFail(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

// Serves both directions: the encoders write this record, and the decoders start from it before
// overwriting it with what they read.
KX::Calibration::CameraParamSet toParamSet(const CameraRig& rig)
{
    KX::Calibration::CameraParamSet s;
    s.depth = toParamCamera(rig.depth);
    s.leftRaw = toParamCamera(rig.leftRaw);
    s.rightRaw = toParamCamera(rig.rightRaw);
    s.leftRectification = rigBlock<9>(rig.leftRectification, 3, 3);
    s.rightRectification = rigBlock<9>(rig.rightRectification, 3, 3);
    // The projections, q and the stereo pose are computed from the rig for output. When reading,
    // the only part of them taken back is the baseline from q.
    s.leftProjection = rigBlock<12>(rig.leftProjection(), 3, 4);
    s.rightProjection = rigBlock<12>(rig.rightProjection(), 3, 4);
    const DIZ::Matrix4x4 q = rig.q();
    for (int i = 0; i < 16; ++i) {
        // Copied in storage order; decodeBinaryFiles takes element 14 as row 3, column 2, so this
        // relies on row-major storage.
        s.q[std::size_t(i)] = q.GetValues()[i];
    }
    const DIZ::Matrix4x4 lr = rig.leftToRight();
    s.stereoR = rigBlock<9>(lr, 3, 3);
    s.stereoT = rigBlock<3>(lr, 3, 1, 3);
    s.colour = toParamCamera(rig.colour);
    s.depthToColourR = rigBlock<9>(rig.depthToColour, 3, 3);
    s.depthToColourT = rigBlock<3>(rig.depthToColour, 3, 1, 3);
    s.baseline = rig.baseline;
    s.projector = {rig.projectorPosition.x, rig.projectorPosition.y, rig.projectorPosition.z};
    s.depthScale = rig.depthScale;
    s.calibrationTime = rig.calibrationTime;
    return s;
}

CameraIntrinsics fromParamCamera(const KX::Calibration::ParamCamera& k)
{
    CameraIntrinsics out;
    out.width = k.width;
    out.height = k.height;
    out.fx = k.fx;
    out.fy = k.fy;
    out.cx = k.cx;
    out.cy = k.cy;
    out.distortion.k1 = k.distortion[0];
    out.distortion.k2 = k.distortion[1];
    out.distortion.p1 = k.distortion[2];
    out.distortion.p2 = k.distortion[3];
    out.distortion.k3 = k.distortion[4];
    return out;
}

// Sets the 3x3 block only. Both decoders write the translation of depthToColour afterwards, while
// the rectifications must have none to pass CameraRig::isValid.
DIZ::Matrix4x4 fromRotation(const std::array<double, 9>& r)
{
    DIZ::Matrix4x4 m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m(i, j) = r[std::size_t(i * 3 + j)];
        }
    }
    return m;
}

std::string CameraParamFiles::calibrationText(const CameraRig& rig)
{
    return KX::Calibration::CameraParamCodec::encodeText(toParamSet(rig));
}

bool CameraParamFiles::parseCalibrationText(const std::string& text, CameraRig& rig, std::string* error)
{
    // The current rig supplies the starting values for the decoder.
    KX::Calibration::CameraParamSet set = toParamSet(rig);
    if (!KX::Calibration::CameraParamCodec::decodeText(text, set, error)) {
        return false;
    }
    // Changes go to a copy, which replaces rig only after the validity check.
    CameraRig out = rig;
    out.calibrationTime = set.calibrationTime;
    out.depth = fromParamCamera(set.depth);
    out.leftRaw = fromParamCamera(set.leftRaw);
    out.rightRaw = fromParamCamera(set.rightRaw);
    out.colour = fromParamCamera(set.colour);
    out.leftRectification = fromRotation(set.leftRectification);
    out.rightRectification = fromRotation(set.rightRectification);
    out.depthToColour = fromRotation(set.depthToColourR);
    for (int r = 0; r < 3; ++r) {
        out.depthToColour(r, 3) = set.depthToColourT[std::size_t(r)];
    }
    // The text holds the baseline itself, while the binary files give it as a reciprocal inside q.
    out.baseline = set.baseline;
    out.depthScale = set.depthScale;
    out.projectorPosition = DIZ::Vector3(set.projector[0], set.projector[1], set.projector[2]);
    std::string why;
    if (!out.isValid(&why)) {
        return textFail(error, "calibration text describes an invalid rig: " + why);
    }
    rig = out;
    return true;
}

} // namespace sim

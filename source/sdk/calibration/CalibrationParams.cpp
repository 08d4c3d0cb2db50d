/*
 * Holds the stereo and colour camera parameters as OpenCV matrices, and converts, checks, loads
 * and saves them as a folder of parameter files. Loading runs from files through CameraParamCodec
 * to a CameraParamSet, then through fromParamSet to matrices; saving runs the same path backwards.
 * isValid guards both directions, so broken matrices are neither handed out by load nor written by
 * save. replaceParamFolder builds a complete new folder beside the target and swaps it in. After a
 * change to the infrared intrinsics or extrinsics, rectify has to run before saving, because the
 * rectification is stored too.
 */
#include "CalibrationParams.h"

#include "UtilFile.h"

#include <opencv2/calib3d.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace KX {
namespace Calibration {

namespace {
namespace params {

namespace N = ParamFileNames;
namespace fs = std::filesystem;

// Returns false so that a check can set its reason and leave in one statement. A null error means
// the caller does not want the text.
bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

cv::Mat cameraMatrix(const ParamCamera& k)
{
    return (cv::Mat_<double>(3, 3) << k.fx, 0.0, k.cx, 0.0, k.fy, k.cy, 0.0, 0.0, 1.0);
}

cv::Mat distortionRow(const ParamCamera& k)
{
    cv::Mat d(1, 5, CV_64F);
    for (int i = 0; i < 5; ++i)
        d.at<double>(0, i) = k.distortion[std::size_t(i)];
    return d;
}

// Reads two focal lengths and the principal point, so a skew term in K is not carried over. K and
// D must hold doubles. At most five distortion coefficients are copied; an empty D leaves the
// record's own values.
ParamCamera paramCamera(const cv::Mat& K, const cv::Mat& D, cv::Size size)
{
    ParamCamera k;
    k.width = size.width;
    k.height = size.height;
    k.fx = K.at<double>(0, 0);
    k.fy = K.at<double>(1, 1);
    k.cx = K.at<double>(0, 2);
    k.cy = K.at<double>(1, 2);
    if (!D.empty()) {
        const cv::Mat d = D.reshape(1, 1);
        for (int i = 0; i < 5 && i < d.cols; ++i)
            k.distortion[std::size_t(i)] = d.at<double>(0, i);
    }
    return k;
}

// Copies row by row. The reshape to one row needs a continuous matrix of doubles, and elements
// that m does not have stay 0.
template <std::size_t N> std::array<double, N> flat(const cv::Mat& m)
{
    std::array<double, N> a{};
    const cv::Mat c = m.reshape(1, 1);
    for (std::size_t i = 0; i < N && int(i) < c.cols; ++i)
        a[i] = c.at<double>(0, int(i));
    return a;
}

// The reverse of flat, also row by row: with 4 columns, element 6 goes to row 1, column 2. rows *
// cols must not exceed N.
template <std::size_t N> cv::Mat mat(const std::array<double, N>& a, int rows, int cols)
{
    cv::Mat m(rows, cols, CV_64F);
    for (int i = 0; i < rows * cols; ++i)
        m.at<double>(i / cols, i % cols) = a[std::size_t(i)];
    return m;
}

// The empty test makes a matrix that was never filled in fail the checks, before goodCamera or
// isRotation look at its elements.
bool finiteMat(const cv::Mat& m)
{
    return !m.empty() && cv::checkRange(m);
}

bool goodCamera(const cv::Mat& K)
{
    return finiteMat(K) && K.rows == 3 && K.cols == 3 && K.at<double>(0, 0) > 0.0 && K.at<double>(1, 1) > 0.0;
}

bool isRotation(const cv::Mat& R)
{
    if (!finiteMat(R) || R.rows != 3 || R.cols != 3)
        return false;
    const cv::Mat e = R * R.t() - cv::Mat::eye(3, 3, CV_64F);
    // R times its transpose must equal the identity to within 1e-6 in each element. A mirror such
    // as diag(1, 1, -1) passes that test too, so the determinant must also be +1.
    return cv::norm(e, cv::NORM_INF) < 1e-6 && std::abs(cv::determinant(R) - 1.0) < 1e-6;
}

// Writes bytes to path (created or replaced), flushed to disk.
bool writeSynced(const fs::path& path, const ParamBytes& bytes, std::string* error)
{
    // The limit is tested before writing, so an oversized block leaves the existing file as it is.
    if (bytes.size() > kMaxParamFileSize)
        return fail(error, path.filename().u8string() + " would exceed the parameter file size limit");
    if (!util::writeFileAtomic(path.u8string(), reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        return fail(error, "cannot write " + path.u8string());
    return true;
}

// Flushes the directory entries, which syncing a file's contents does not cover on Linux. It is
// best effort: a directory that cannot be opened is passed over and no error is reported.
void syncDir(const fs::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace params
} // namespace

double CalibrationParams::baseline() const
{
    return T.empty() ? 0.0 : cv::norm(T);
}

// Computes R1, R2, P1, P2 and Q from K1, D1, K2, D2, irSize, R and T, which must be set first. The
// zero disparity flag gives both rectified views the same principal point, and -1 leaves the
// scaling to OpenCV's default.
void CalibrationParams::rectify()
{
    cv::stereoRectify(K1, D1, K2, D2, irSize, R, T, R1, R2, P1, P2, Q, cv::CALIB_ZERO_DISPARITY, -1, irSize);
}

bool CalibrationParams::isValid(std::string* why) const
{
    using namespace params;
    if (irSize.width <= 0 || irSize.height <= 0 || irSize.width > 65535 || irSize.height > 65535)
        return fail(why, "infrared image size out of range");
    if (!goodCamera(K1) || !goodCamera(K2))
        return fail(why, "infrared camera matrix invalid");
    if (!finiteMat(D1) || !finiteMat(D2) || D1.total() != 5 || D2.total() != 5)
        return fail(why, "infrared distortion invalid");
    // A zero translation is refused because depth cannot be computed without a baseline; the
    // negated comparison also catches NaN.
    if (!isRotation(R) || !finiteMat(T) || T.total() != 3 || !(baseline() > 0.0))
        return fail(why, "stereo extrinsics invalid");
    // This checks that the rectification is usable by itself, not that it belongs to the current
    // K1, K2, R and T. Keeping them in step is up to the caller, through rectify.
    if (!isRotation(R1) || !isRotation(R2) || !finiteMat(P1) || !finiteMat(P2) || !finiteMat(Q))
        return fail(why, "rectification invalid");
    if (hasColour) {
        if (colourSize.width <= 0 || colourSize.height <= 0 || !goodCamera(Kc) || !finiteMat(Dc) ||
            Dc.total() != 5 || !isRotation(Rlc) || !finiteMat(Tlc) || Tlc.total() != 3)
            return fail(why, "colour camera parameters invalid");
    }
    return true;
}

// Expects filled matrices, which save ensures by calling isValid first. The depth intrinsics come
// from P1, because the depth image lies in the rectified left view and not in the raw one.
CameraParamSet CalibrationParams::toParamSet() const
{
    using namespace params;
    CameraParamSet s;
    s.depth.width = irSize.width;
    s.depth.height = irSize.height;
    s.depth.fx = P1.at<double>(0, 0);
    s.depth.fy = P1.at<double>(1, 1);
    s.depth.cx = P1.at<double>(0, 2);
    s.depth.cy = P1.at<double>(1, 2);
    s.leftRaw = paramCamera(K1, D1, irSize);
    s.rightRaw = paramCamera(K2, D2, irSize);
    s.leftRectification = flat<9>(R1);
    s.rightRectification = flat<9>(R2);
    s.leftProjection = flat<12>(P1);
    s.rightProjection = flat<12>(P2);
    s.q = flat<16>(Q);
    s.stereoR = flat<9>(R);
    s.stereoT = flat<3>(T);
    if (hasColour) {
        s.colour = paramCamera(Kc, Dc, colourSize);
        // Depth camera = R1 * raw left: X_colour = Rlc R1^T X_depth + Tlc.
        s.depthToColourR = flat<9>(cv::Mat(Rlc * R1.t()));
        // The translation needs no change: rectification turns the left camera about its own
        // centre, so the origin stays put.
        s.depthToColourT = flat<3>(Tlc);
    } else {
        s.depthToColourR = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    }
    // In OpenCV's Q this element is -1 / Tx, with Tx the horizontal offset of the rectified right
    // camera, so its inverse is the baseline along the rectified row. A zero element falls back to
    // the length of T.
    s.baseline = Q.at<double>(3, 2) != 0.0 ? 1.0 / Q.at<double>(3, 2) : baseline();
    s.projector = {projector[0], projector[1], projector[2]};
    s.depthScale = depthScale;
    s.calibrationTime = calibrationTime;
    return s;
}

bool CalibrationParams::fromParamSet(const CameraParamSet& s, CalibrationParams& out, std::string* why)
{
    using namespace params;
    CalibrationParams p;
    p.irSize = cv::Size(s.leftRaw.width, s.leftRaw.height);
    p.K1 = cameraMatrix(s.leftRaw);
    p.D1 = distortionRow(s.leftRaw);
    p.K2 = cameraMatrix(s.rightRaw);
    p.D2 = distortionRow(s.rightRaw);
    p.R = mat(s.stereoR, 3, 3);
    p.T = mat(s.stereoT, 3, 1);
    p.R1 = mat(s.leftRectification, 3, 3);
    p.R2 = mat(s.rightRectification, 3, 3);
    p.P1 = mat(s.leftProjection, 3, 4);
    p.P2 = mat(s.rightProjection, 3, 4);
    p.Q = mat(s.q, 4, 4);
    // The colour camera is optional, and its presence is read from the record itself: a size or
    // focal length that is not positive means there is none, and the colour checks in isValid are
    // then skipped.
    p.hasColour = s.colour.width > 0 && s.colour.height > 0 && s.colour.fx > 0.0 && s.colour.fy > 0.0;
    if (p.hasColour) {
        p.colourSize = cv::Size(s.colour.width, s.colour.height);
        p.Kc = cameraMatrix(s.colour);
        p.Dc = distortionRow(s.colour);
        // Undoes the product formed in toParamSet: (Rlc R1^T) R1 gives Rlc back because R1 is a
        // rotation. R1 must therefore be filled in before this line.
        p.Rlc = mat(s.depthToColourR, 3, 3) * p.R1;
        p.Tlc = mat(s.depthToColourT, 3, 1);
    }
    p.calibrationTime = s.calibrationTime;
    p.projector = cv::Vec3d(s.projector[0], s.projector[1], s.projector[2]);
    p.depthScale = s.depthScale;
    // Validated before the move, so a refused set leaves out unchanged.
    if (!p.isValid(why))
        return false;
    out = std::move(p);
    return true;
}

bool CalibrationParams::load(const std::string& folder, CalibrationParams& out, std::string* error)
{
    using namespace params;
    const fs::path dir = fs::u8path(folder);
    std::map<std::string, ParamBytes> files;
    // Every file in this list except the colour one is required, and the first that cannot be read
    // ends the load with its name.
    for (const char* name : {N::kPl, N::kLcRt, N::kDistort, N::kMapParamL, N::kMapParamR, N::kPrgb}) {
        ParamBytes bytes;
        if (CameraParamCodec::readFile((dir / name).u8string(), bytes)) {
            files[name] = std::move(bytes);
        } else if (std::string(name) == N::kPrgb) {
            // No colour camera: an empty colour record.
            files[name] = ParamBytes(172, 0);
        } else {
            return fail(error, std::string("cannot read ") + name);
        }
    }
    // The device keeps Q.bin in camparamLR/; local copies have it at the top.
    ParamBytes q;
    if (!CameraParamCodec::readFile((dir / N::kStereoFolder / N::kQ).u8string(), q) &&
        !CameraParamCodec::readFile((dir / N::kQ).u8string(), q))
        return fail(error, "cannot read Q.bin");
    files[N::kQ] = std::move(q);

    CameraParamSet set;
    std::string why;
    if (!CameraParamCodec::decodeBinaryFiles(files, set, &why))
        return fail(error, why);
    ParamBytes text;
    if (CameraParamCodec::readFile((dir / N::kCamparamYaml).u8string(), text)) {
        // Decodes into a copy, so text that fails halfway cannot disturb the values from the
        // binary files. Even on success just three fields are taken over, and the camera matrices
        // stay those of the binary files. A missing text file is no error.
        CameraParamSet fromText = set;
        if (CameraParamCodec::decodeText(std::string(text.begin(), text.end()), fromText, nullptr)) {
            set.calibrationTime = fromText.calibrationTime;
            set.projector = fromText.projector;
            set.depthScale = fromText.depthScale;
        }
    }
    CalibrationParams p;
    if (!fromParamSet(set, p, &why))
        return fail(error, "parameter files invalid: " + why);
    ParamBytes laser;
    // The laser planes do not make the camera parameters unusable: a
    // damaged file counts as no planes.
    if (CameraParamCodec::readFile((dir / N::kTovanExtra).u8string(), laser))
        p.hasLaser = CameraParamCodec::decodeLaser(laser, p.laser, nullptr);
    out = std::move(p);
    return true;
}

bool CalibrationParams::save(const std::string& folder, std::string* error) const
{
    using namespace params;
    std::string why;
    // Tested before anything is created on disk, and toParamSet below needs the matrices to be
    // filled.
    if (!isValid(&why))
        return fail(error, "refusing to write invalid parameters: " + why);
    const fs::path dir = fs::u8path(folder);
    std::error_code ec;
    fs::create_directories(dir / N::kStereoFolder, ec);
    if (ec)
        return fail(error, "cannot create " + (dir / N::kStereoFolder).u8string());
    const CameraParamSet set = toParamSet();
    for (const auto& [name, bytes] : CameraParamCodec::encodeBinaryFiles(set)) {
        // load takes a missing colour file as no colour camera, so it is left out instead of being
        // written with empty values.
        if (name == N::kPrgb && !hasColour)
            continue;
        if (!writeSynced(dir / name, bytes, error))
            return false;
        // Q is stored twice because load looks in the stereo folder first and at the top level
        // second; both copies must agree.
        if (name == N::kQ && !writeSynced(dir / N::kStereoFolder / name, bytes, error))
            return false;
    }
    if (!writeSynced(dir / N::kStereoFolder / N::kP, CameraParamCodec::encodeP(set), error))
        return false;
    const std::string text = CameraParamCodec::encodeText(set);
    if (!writeSynced(dir / N::kCamparamYaml, ParamBytes(text.begin(), text.end()), error))
        return false;
    if (!writeSynced(dir / N::kTovanExtra, CameraParamCodec::encodeLaser(laser), error))
        return false;
    // The entries are flushed after the files are written, the inner folder before the outer one.
    // A failure earlier returns with part of the set written, which is why replaceParamFolder
    // saves into a separate folder.
    syncDir(dir / N::kStereoFolder);
    syncDir(dir);
    return true;
}

bool replaceParamFolder(const std::string& target, const CalibrationParams& params, std::string* error)
{
    using namespace params;
    const fs::path dst = fs::u8path(target);
    const fs::path parent = dst.parent_path();
    // Both helper folders are siblings of the target, so the moves below are normally renames
    // within one file system and not copies.
    const fs::path fresh = parent / (dst.filename().u8string() + ".new");
    const fs::path old = parent / (dst.filename().u8string() + ".old");
    std::error_code ec;
    // Leftovers of an interrupted replacement: an unfinished new set is
    // dropped; a target moved aside and not replaced is put back.
    fs::remove_all(fresh, ec);
    // This must come before old is removed: after an interrupted replacement old may be the sole
    // complete set left.
    if (!fs::exists(dst, ec) && fs::exists(old, ec))
        fs::rename(old, dst, ec);
    fs::remove_all(old, ec);

    // The target has not been touched by the new set at this point, so a failed save just drops
    // the unfinished folder.
    if (!params.save(fresh.u8string(), error)) {
        fs::remove_all(fresh, ec);
        return false;
    }
    syncDir(parent);
    // The first installation needs its own path, since RENAME_EXCHANGE requires both names to
    // exist.
    if (!fs::exists(dst, ec)) {
        fs::rename(fresh, dst, ec);
        if (ec) {
            fs::remove_all(fresh, ec);
            return fail(error, "cannot move the new parameters into " + target);
        }
        syncDir(parent);
        return true;
    }
    // Exchanged in one step: the target is the old set or the new one at
    // every moment.
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dst.c_str(), RENAME_EXCHANGE) == 0) {
        syncDir(parent);
        fs::remove_all(fresh, ec); // now holds the old set
        return true;
    }
    // File systems without the exchange: move the old set aside first; an
    // interruption between the two renames leaves the old set aside, put
    // back by the next call.
    fs::rename(dst, old, ec);
    if (ec) {
        fs::remove_all(fresh, ec);
        return fail(error, "cannot replace " + target);
    }
    fs::rename(fresh, dst, ec);
    if (ec) {
        std::error_code ec2;
        // Puts the old set back under its name. A separate error code is used so that the result
        // of the failed rename is not overwritten.
        fs::rename(old, dst, ec2);
        fs::remove_all(fresh, ec2);
        return fail(error, "cannot replace " + target);
    }
    syncDir(parent);
    fs::remove_all(old, ec);
    return true;
}

// Adapts intrinsics to an image of another resolution. It works on a clone because copying a
// cv::Mat shares its data and the caller's K must not change. An unknown or equal parameter size
// returns the clone unscaled.
cv::Mat scaledCameraMatrix(const cv::Mat& K, cv::Size paramSize, cv::Size size)
{
    cv::Mat k = K.clone();
    if (paramSize.width <= 0 || paramSize.height <= 0 || paramSize == size)
        return k;
    const double sx = static_cast<double>(size.width) / paramSize.width;
    const double sy = static_cast<double>(size.height) / paramSize.height;
    k.at<double>(0, 0) *= sx;
    k.at<double>(0, 1) *= sx;
    k.at<double>(1, 1) *= sy;
    // Pixel centres lie at whole coordinates, so the image starts at -0.5 and the half pixel is
    // added before scaling and removed after. Going from 640 to 320 columns, cx = 319.5 becomes
    // 320 * 0.5 - 0.5 = 159.5, still the middle; plain scaling would give 159.75.
    k.at<double>(0, 2) = (k.at<double>(0, 2) + 0.5) * sx - 0.5;
    k.at<double>(1, 2) = (k.at<double>(1, 2) + 0.5) * sy - 0.5;
    return k;
}

} // namespace Calibration
} // namespace KX

/*
 * Converts camera parameter records and laser plane tables to and from fixed little-endian byte
 * layouts, and the camera record also to and from YAML text. Encoders append fields through Writer
 * in file order; decoders take them back in the same order through Reader, so a field changed on
 * one side must change at the same place on the other, together with its size constant. Reader
 * does no bounds checks, so the decoders compare sizes first. Each decoder fills a local record
 * and hands it over only after its last check, which leaves the caller's record untouched on
 * failure. Nothing is shared between calls.
 */
#include "CameraParamCodec.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace KX {
namespace Calibration {

namespace ParamFileNames {
const char* const kPl = "Pl.bin";
const char* const kLcRt = "LC_RT.bin";
const char* const kDistort = "Distort.bin";
const char* const kQ = "Q.bin";
const char* const kMapParamL = "mapparamL.bin";
const char* const kMapParamR = "mapparamR.bin";
const char* const kPrgb = "Prgb.bin";
const char* const kP = "P.bin";
const char* const kTovanExtra = "tovanExtra.bin";
const char* const kCamparamYaml = "camparam.yaml";
const char* const kStereoFolder = "camparamLR";
} // namespace ParamFileNames

namespace {
namespace codec {

// Sizes follow from the fields written: a pinhole block is two u16 and four f64, 4 + 32 = 36
// bytes. The decoder refuses a file of any other length, so these must move with the layout.
constexpr std::size_t kPlSize = 36;
constexpr std::size_t kLcRtSize = 96;
constexpr std::size_t kDistortSize = 80;
constexpr std::size_t kQSize = 128;
// 4 bytes of size, then 9 + 5 + 9 + 12 = 35 doubles: 4 + 280 = 284.
constexpr std::size_t kMapSize = 284;
// The 36-byte pinhole block, then 5 + 9 + 3 = 17 doubles: 36 + 136 = 172.
constexpr std::size_t kPrgbSize = 172;
constexpr std::size_t kLaserHeader = 16;
// Five doubles and two u32 per plane: 40 + 8 = 48.
constexpr std::size_t kLaserRecord = 48;
constexpr int kMaxLaserEntries = 64;

// Append-only byte buffer. Values are split by shifts, not copied from memory, so the output is
// little-endian whatever the host's byte order, and no padding appears between fields.
class Writer
{
public:
    // Keeps only the low 16 bits, so values outside 0..65535 wrap. 1280 (0x0500) becomes the bytes
    // 00 05.
    void u16(int v)
    {
        const auto x = static_cast<std::uint16_t>(v);
        m_bytes.push_back(static_cast<std::uint8_t>(x & 0xff));
        m_bytes.push_back(static_cast<std::uint8_t>(x >> 8));
    }
    void u32(std::uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    }
    void f64(double v)
    {
        // memcpy gets at the bit pattern without breaking the aliasing rules. 1.0 is
        // 0x3FF0000000000000 and is written as six zero bytes, then F0 3F.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    template <std::size_t N> void f64s(const std::array<double, N>& a)
    {
        for (double x : a)
            f64(x);
    }
    // Writes the full matrix row by row with zero skew; Reader::camera3x3 relies on these
    // positions.
    void camera3x3(const ParamCamera& k)
    {
        const double v[9] = {k.fx, 0.0, k.cx, 0.0, k.fy, k.cy, 0.0, 0.0, 1.0};
        for (double x : v)
            f64(x);
    }
    void pinhole(const ParamCamera& k)
    {
        u16(k.width);
        u16(k.height);
        f64(k.fx);
        f64(k.fy);
        f64(k.cx);
        f64(k.cy);
    }
    // Moves the buffer out, so a Writer serves for one file and is not used afterwards.
    ParamBytes take() { return std::move(m_bytes); }

private:
    ParamBytes m_bytes;
};

// Cursor over a byte buffer, the mirror of Writer. It holds a reference, so the buffer must
// outlive it, and it never checks the remaining length: the caller must have verified the size
// before the first read.
class Reader
{
public:
    explicit Reader(const ParamBytes& b) : m_b(b) {}
    int u16()
    {
        const int v = m_b[m_pos] | (m_b[m_pos + 1] << 8);
        m_pos += 2;
        return v;
    }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        // The widening cast comes before the shift; a byte promoted to int and shifted by 24 could
        // run into the sign bit.
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(m_b[m_pos + i]) << (8 * i);
        m_pos += 4;
        return v;
    }
    double f64()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t(m_b[m_pos + i]) << (8 * i);
        m_pos += 8;
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        // The flag is only ever cleared, so one finite() call after the last read covers every
        // double this Reader returned. The bad value itself is still returned.
        if (!std::isfinite(v))
            m_finite = false;
        return v;
    }
    template <std::size_t N> void f64s(std::array<double, N>& a)
    {
        for (double& x : a)
            x = f64();
    }
    void camera3x3(ParamCamera& k)
    {
        // All nine entries are consumed to keep the cursor aligned with the next field. The five
        // constant ones are dropped, though a non-finite value there still clears the flag.
        double v[9];
        for (double& x : v)
            x = f64();
        k.fx = v[0];
        k.cx = v[2];
        k.fy = v[4];
        k.cy = v[5];
    }
    void pinhole(ParamCamera& k)
    {
        k.width = u16();
        k.height = u16();
        k.fx = f64();
        k.fy = f64();
        k.cx = f64();
        k.cy = f64();
    }
    bool finite() const { return m_finite; }

private:
    const ParamBytes& m_b;
    std::size_t m_pos = 0;
    bool m_finite = true;
};

// Both raw cameras share this layout; readMap in decodeBinaryFiles reads the fields back in the
// same order.
ParamBytes mapParam(const ParamCamera& raw, const std::array<double, 9>& rect, const std::array<double, 12>& proj)
{
    Writer w;
    w.u16(raw.width);
    w.u16(raw.height);
    w.camera3x3(raw);
    w.f64s(raw.distortion);
    w.f64s(rect);
    w.f64s(proj);
    return w.take();
}

// Returns false in every case so that a check can report and leave in one statement. A null error
// simply drops the text.
bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Row-major copy: with cols = 4, element 6 lands at row 1, column 2. rows * cols must not exceed
// N, since the index is not checked.
template <std::size_t N> cv::Mat toMat(const std::array<double, N>& a, int rows, int cols)
{
    cv::Mat out(rows, cols, CV_64F);
    for (int i = 0; i < rows * cols; ++i)
        out.at<double>(i / cols, i % cols) = a[std::size_t(i)];
    return out;
}

cv::Mat cameraMat(const ParamCamera& k)
{
    return (cv::Mat_<double>(3, 3) << k.fx, 0.0, k.cx, 0.0, k.fy, k.cy, 0.0, 0.0, 1.0);
}

// Inverse of toMat, taking the shape from the matrix. It needs CV_64F data with at least N
// elements, which readMat ensures for the matrices decodeText passes in.
template <std::size_t N> void fromMat(const cv::Mat& m, std::array<double, N>& a)
{
    for (std::size_t i = 0; i < N; ++i)
        a[i] = m.at<double>(int(i) / m.cols, int(i) % m.cols);
}

// A matrix of exactly rows x cols finite doubles, or false.
bool readMat(const cv::FileStorage& fs, const char* key, int rows, int cols, cv::Mat& out)
{
    const cv::FileNode node = fs[key];
    // FileStorage stores a matrix as a map node (rows, cols, dt, data), so a scalar or plain list
    // under the key is refused before the conversion is tried.
    if (node.empty() || !node.isMap())
        return false;
    cv::Mat m;
    node >> m;
    // The element count is compared and the reshape below sets the final shape, so five
    // coefficients stored as a 5x1 column also come out as 1x5.
    if (m.rows * m.cols != rows * cols || m.channels() != 1)
        return false;
    // Brings float or integer matrices to double, because the later at<double> calls depend on the
    // element type.
    m.convertTo(out, CV_64F);
    out = out.reshape(1, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (!std::isfinite(out.at<double>(r, c)))
                return false;
    return true;
}

// Integers are accepted too, since a hand-written whole number such as 60 parses as an int node.
// On a non-finite value out has already been written, so only the return value counts.
bool readNumber(const cv::FileStorage& fs, const char* key, double& out)
{
    const cv::FileNode node = fs[key];
    if (node.empty() || !(node.isReal() || node.isInt()))
        return false;
    out = double(node);
    return std::isfinite(out);
}

bool readSize(const cv::FileStorage& fs, const char* key, int& out)
{
    const cv::FileNode node = fs[key];
    if (node.empty() || !node.isInt())
        return false;
    out = int(node);
    // The upper bound is the largest size the u16 fields of the binary files can carry.
    return out > 0 && out <= 65535;
}

// Takes the four pinhole terms from a 3x3 matrix and ignores the rest, including any skew. Expects
// both matrices as readMat leaves them, d with five elements.
void setCamera(ParamCamera& k, const cv::Mat& m, const cv::Mat& d, int w, int h)
{
    k.width = w;
    k.height = h;
    k.fx = m.at<double>(0, 0);
    k.cx = m.at<double>(0, 2);
    k.fy = m.at<double>(1, 1);
    k.cy = m.at<double>(1, 2);
    fromMat(d, k.distortion);
}

} // namespace codec
} // namespace

// Covers the seven files that decodeBinaryFiles demands. Baseline, projector, depth scale and
// calibration time have no place in them and travel only in the text; the P file and the laser
// planes have their own encoders.
std::map<std::string, ParamBytes> CameraParamCodec::encodeBinaryFiles(const CameraParamSet& set)
{
    using namespace codec;
    namespace N = ParamFileNames;
    std::map<std::string, ParamBytes> files;
    {
        Writer w;
        w.pinhole(set.depth);
        files[N::kPl] = w.take();
    }
    {
        Writer w;
        w.f64s(set.stereoR);
        w.f64s(set.stereoT);
        files[N::kLcRt] = w.take();
    }
    {
        // The same coefficients also go into the two map files below, so both copies agree on
        // writing.
        Writer w;
        w.f64s(set.leftRaw.distortion);
        w.f64s(set.rightRaw.distortion);
        files[N::kDistort] = w.take();
    }
    {
        Writer w;
        w.f64s(set.q);
        files[N::kQ] = w.take();
    }
    files[N::kMapParamL] = mapParam(set.leftRaw, set.leftRectification, set.leftProjection);
    files[N::kMapParamR] = mapParam(set.rightRaw, set.rightRectification, set.rightProjection);
    {
        Writer w;
        w.pinhole(set.colour);
        w.f64s(set.colour.distortion);
        w.f64s(set.depthToColourR);
        w.f64s(set.depthToColourT);
        files[N::kPrgb] = w.take();
    }
    return files;
}

// Yields 4 + 2 * 96 = 196 bytes. decodeBinaryFiles does not ask for this file; it takes both
// projections from the map files.
ParamBytes CameraParamCodec::encodeP(const CameraParamSet& set)
{
    codec::Writer w;
    w.u16(set.depth.width);
    w.u16(set.depth.height);
    w.f64s(set.leftProjection);
    w.f64s(set.rightProjection);
    return w.take();
}

bool CameraParamCodec::decodeBinaryFiles(const std::map<std::string, ParamBytes>& files, CameraParamSet& set,
                                         std::string* error)
{
    using namespace codec;
    namespace N = ParamFileNames;
    const std::pair<const char*, std::size_t> expected[] = {
        {N::kPl, kPlSize},         {N::kLcRt, kLcRtSize},     {N::kDistort, kDistortSize}, {N::kQ, kQSize},
        {N::kMapParamL, kMapSize}, {N::kMapParamR, kMapSize}, {N::kPrgb, kPrgbSize}};
    // All seven sizes are checked before any Reader is created, since Reader would run past the
    // end of a short file. Further entries in the map are ignored.
    for (const auto& [name, size] : expected) {
        const auto it = files.find(name);
        if (it == files.end())
            return fail(error, std::string("missing camera file ") + name);
        if (it->second.size() != size)
            return fail(error, std::string("camera file ") + name + " has " + std::to_string(it->second.size()) +
                                   " bytes, expected " + std::to_string(size));
    }
    // Starting from a copy keeps the text-only values the caller already has.
    CameraParamSet out = set;
    bool finite = true;
    {
        Reader r(files.at(N::kPl));
        // The reset clears distortion, which this file does not carry, so the depth camera ends up
        // with zeros there.
        out.depth = ParamCamera();
        r.pinhole(out.depth);
        finite = finite && r.finite();
    }
    // Held aside because readMap resets both raw cameras and fills in the map files' own
    // distortion; these values are put in place after it has run.
    std::array<double, 5> leftD{}, rightD{};
    {
        Reader r(files.at(N::kDistort));
        r.f64s(leftD);
        r.f64s(rightD);
        finite = finite && r.finite();
    }
    {
        Reader r(files.at(N::kQ));
        r.f64s(out.q);
        finite = finite && r.finite();
    }
    // Captures finite by reference, so a bad value in either map file reaches the common check at
    // the end.
    auto readMap = [&finite](const ParamBytes& b, ParamCamera& raw, std::array<double, 9>& rect,
                             std::array<double, 12>& proj) {
        Reader r(b);
        raw = ParamCamera();
        raw.width = r.u16();
        raw.height = r.u16();
        r.camera3x3(raw);
        r.f64s(raw.distortion);
        r.f64s(rect);
        r.f64s(proj);
        finite = finite && r.finite();
    };
    readMap(files.at(N::kMapParamL), out.leftRaw, out.leftRectification, out.leftProjection);
    readMap(files.at(N::kMapParamR), out.rightRaw, out.rightRectification, out.rightProjection);
    // Distort.bin is the distortion the device uses.
    out.leftRaw.distortion = leftD;
    out.rightRaw.distortion = rightD;
    {
        Reader r(files.at(N::kLcRt));
        r.f64s(out.stereoR);
        r.f64s(out.stereoT);
        finite = finite && r.finite();
    }
    {
        Reader r(files.at(N::kPrgb));
        out.colour = ParamCamera();
        r.pinhole(out.colour);
        r.f64s(out.colour.distortion);
        r.f64s(out.depthToColourR);
        r.f64s(out.depthToColourT);
        finite = finite && r.finite();
    }
    // Checked once for all seven files, hence the message names no single file.
    if (!finite)
        return fail(error, "camera files hold values that are not finite");
    set = out;
    return true;
}

std::string CameraParamCodec::encodeText(const CameraParamSet& set)
{
    using namespace codec;
    // With MEMORY the name is not a path; its extension only selects the YAML format.
    cv::FileStorage fs(".yaml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    fs << "lastTime" << set.calibrationTime;
    // One size stands for the depth camera and both raw cameras: decodeText gives it to all three,
    // so raw sizes that differ from the depth size do not survive the text. The depth intrinsics
    // are not written either and come back from P1.
    fs << "imageWidth" << set.depth.width;
    fs << "imageHeight" << set.depth.height;
    fs << "M1" << cameraMat(set.leftRaw);
    fs << "D1" << toMat(set.leftRaw.distortion, 1, 5);
    fs << "M2" << cameraMat(set.rightRaw);
    fs << "D2" << toMat(set.rightRaw.distortion, 1, 5);
    fs << "R" << toMat(set.stereoR, 3, 3);
    fs << "T" << toMat(set.stereoT, 3, 1);
    fs << "R1" << toMat(set.leftRectification, 3, 3);
    fs << "R2" << toMat(set.rightRectification, 3, 3);
    fs << "P1" << toMat(set.leftProjection, 3, 4);
    fs << "P2" << toMat(set.rightProjection, 3, 4);
    fs << "Q" << toMat(set.q, 4, 4);
    fs << "baseline" << set.baseline;
    fs << "colourWidth" << set.colour.width;
    fs << "colourHeight" << set.colour.height;
    fs << "Mrgb" << cameraMat(set.colour);
    fs << "Drgb" << toMat(set.colour.distortion, 1, 5);
    fs << "Rrgb" << toMat(set.depthToColourR, 3, 3);
    fs << "Trgb" << toMat(set.depthToColourT, 3, 1);
    fs << "projector" << toMat(set.projector, 3, 1);
    fs << "depthScale" << set.depthScale;
    // Closes the document and returns the buffered text; the string is complete only after this
    // release.
    return fs.releaseAndGetString();
}

bool CameraParamCodec::decodeText(const std::string& text, CameraParamSet& set, std::string* error)
{
    using namespace codec;
    // A downloaded copy may carry trailing zero bytes.
    std::string yaml = text;
    // Text made of zero bytes alone ends up empty and is refused just below.
    while (!yaml.empty() && yaml.back() == '\0')
        yaml.pop_back();
    if (yaml.empty())
        return fail(error, "empty calibration text");
    // OpenCV throws on text it cannot parse; cv::Exception derives from std::exception, so the
    // handler turns that into an ordinary false return.
    try {
        cv::FileStorage fs(yaml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        if (!fs.isOpened())
            return fail(error, "calibration text is not YAML");
        CameraParamSet out = set;
        int w = 0, h = 0, cw = 0, ch = 0;
        if (!readSize(fs, "imageWidth", w) || !readSize(fs, "imageHeight", h) || !readSize(fs, "colourWidth", cw) ||
            !readSize(fs, "colourHeight", ch))
            return fail(error, "calibration text: image sizes missing or out of range");
        cv::Mat m1, d1, m2, d2, r, t, r1, r2, p1, p2, q, mrgb, drgb, rrgb, trgb, proj;
        if (!readMat(fs, "M1", 3, 3, m1) || !readMat(fs, "D1", 1, 5, d1) || !readMat(fs, "M2", 3, 3, m2) ||
            !readMat(fs, "D2", 1, 5, d2) || !readMat(fs, "R1", 3, 3, r1) || !readMat(fs, "R2", 3, 3, r2) ||
            !readMat(fs, "P1", 3, 4, p1) || !readMat(fs, "Mrgb", 3, 3, mrgb) || !readMat(fs, "Drgb", 1, 5, drgb) ||
            !readMat(fs, "Rrgb", 3, 3, rrgb) || !readMat(fs, "Trgb", 3, 1, trgb) ||
            !readMat(fs, "projector", 3, 1, proj))
            return fail(error, "calibration text: a matrix is missing or malformed");
        // Keys older texts may lack.
        const bool hasStereo = readMat(fs, "R", 3, 3, r) && readMat(fs, "T", 3, 1, t);
        // For this and the next key, malformed counts as absent: the decode goes on and the
        // caller's value is kept.
        const bool hasP2 = readMat(fs, "P2", 3, 4, p2);
        const bool hasQ = readMat(fs, "Q", 4, 4, q);
        double baseline = 0.0, depthScale = 0.0;
        if (!readNumber(fs, "baseline", baseline) || !readNumber(fs, "depthScale", depthScale))
            return fail(error, "calibration text: baseline or depthScale missing");
        const cv::FileNode time = fs["lastTime"];
        // The time must be quoted in the text. A bare run of digits would parse as a number and
        // fail this test.
        if (time.empty() || !time.isString())
            return fail(error, "calibration text: lastTime missing");
        out.calibrationTime = std::string(time);
        // The depth camera is rebuilt from the left half of the projections: focal lengths on P1's
        // diagonal, principal point in its third column, distortion zero.
        out.depth = ParamCamera();
        out.depth.width = w;
        out.depth.height = h;
        out.depth.fx = p1.at<double>(0, 0);
        out.depth.cx = p1.at<double>(0, 2);
        out.depth.fy = p1.at<double>(1, 1);
        out.depth.cy = p1.at<double>(1, 2);
        setCamera(out.leftRaw, m1, d1, w, h);
        setCamera(out.rightRaw, m2, d2, w, h);
        setCamera(out.colour, mrgb, drgb, cw, ch);
        fromMat(r1, out.leftRectification);
        fromMat(r2, out.rightRectification);
        fromMat(p1, out.leftProjection);
        if (hasP2)
            fromMat(p2, out.rightProjection);
        if (hasQ)
            fromMat(q, out.q);
        if (hasStereo) {
            fromMat(r, out.stereoR);
            fromMat(t, out.stereoT);
        }
        fromMat(rrgb, out.depthToColourR);
        fromMat(trgb, out.depthToColourT);
        out.baseline = baseline;
        out.depthScale = depthScale;
        fromMat(proj, out.projector);
        // Reached only after every required key has been read, so a failure never leaves a
        // half-filled record.
        set = out;
        return true;
    } catch (const std::exception& e) {
        return fail(error, std::string("calibration text unreadable: ") + e.what());
    }
}

// The magic is placed by hand and the rest goes through Writer: 4 + 4 * 2 + 4 gives the 16-byte
// header. For 3 directions of 7 lines the total is 16 + 21 * 48 = 1024 bytes.
ParamBytes CameraParamCodec::encodeLaser(const LaserPlaneFile& laser)
{
    ParamBytes bytes = {'N', 'L', 'T', 'X'};
    codec::Writer rest;
    rest.u16(1);
    rest.u16(laser.directions);
    rest.u16(laser.lines);
    rest.u16(0);
    rest.u32(0);
    const std::size_t n = std::size_t(laser.directions) * std::size_t(laser.lines);
    for (std::size_t i = 0; i < n; ++i) {
        // A short planes vector is padded with default planes, normal (0, 0, 1) and valid = false,
        // so the record count always matches the header. Planes beyond the count are left out.
        const LaserPlane p = i < laser.planes.size() ? laser.planes[i] : LaserPlane();
        rest.f64(p.nx);
        rest.f64(p.ny);
        rest.f64(p.nz);
        rest.f64(p.d);
        rest.f64(p.rms);
        rest.u32(p.pointCount);
        rest.u32(p.valid ? 1u : 0u);
    }
    const ParamBytes tail = rest.take();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

bool CameraParamCodec::decodeLaser(const ParamBytes& bytes, LaserPlaneFile& out, std::string* error)
{
    using namespace codec;
    // The length test comes first, so memcmp and the header copy have their bytes.
    if (bytes.size() < kLaserHeader || std::memcmp(bytes.data(), "NLTX", 4) != 0)
        return fail(error, "tovanExtra.bin: not a laser plane file");
    // The copy skips the magic, so Reader starts at the version. It is a named local because
    // Reader keeps only a reference. The last six header bytes are not examined.
    const ParamBytes header(bytes.begin() + 4, bytes.begin() + kLaserHeader);
    Reader r(header);
    const int version = r.u16();
    const int directions = r.u16();
    const int lines = r.u16();
    if (version != 1)
        return fail(error, "tovanExtra.bin: unknown version " + std::to_string(version));
    if (directions <= 0 || lines <= 0 || directions * lines > kMaxLaserEntries)
        return fail(error, "tovanExtra.bin: plane counts out of range");
    const std::size_t n = std::size_t(directions) * std::size_t(lines);
    // The length must match exactly; a truncated file and one with trailing bytes both fail, and
    // the unchecked reads below stay within the body.
    if (bytes.size() != kLaserHeader + n * kLaserRecord)
        return fail(error, "tovanExtra.bin has " + std::to_string(bytes.size()) + " bytes, expected " +
                               std::to_string(kLaserHeader + n * kLaserRecord));
    const ParamBytes body(bytes.begin() + kLaserHeader, bytes.end());
    Reader b(body);
    LaserPlaneFile file;
    file.directions = directions;
    file.lines = lines;
    file.planes.assign(n, LaserPlane());
    for (LaserPlane& p : file.planes) {
        p.nx = b.f64();
        p.ny = b.f64();
        p.nz = b.f64();
        p.d = b.f64();
        p.rms = b.f64();
        p.pointCount = b.u32();
        // Any non-zero value counts as valid, while the encoder writes only 0 or 1.
        p.valid = b.u32() != 0;
    }
    // Applies to planes marked invalid as well: one non-finite number in any record refuses the
    // whole file.
    if (!b.finite())
        return fail(error, "tovanExtra.bin holds values that are not finite");
    out = std::move(file);
    return true;
}

bool CameraParamCodec::readFile(const std::string& path, ParamBytes& out)
{
    // u8path takes the path as UTF-8, so non-ASCII folder names also work where the narrow system
    // encoding is different.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        return false;
    // One byte beyond the limit, so an oversized file shows itself: 102400 bytes pass, while a
    // read that fills all 102401 is refused below.
    ParamBytes bytes(kMaxParamFileSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file shorter than the buffer sets eof and fail but not bad, so only bad is treated as an
    // error. An empty file succeeds with no bytes.
    if (in.bad())
        return false;
    const auto got = std::size_t(in.gcount());
    if (got > kMaxParamFileSize)
        return false;
    bytes.resize(got);
    out = std::move(bytes);
    return true;
}

} // namespace Calibration
} // namespace KX

/*
 * Loads a folder of small binary camera files into one parameter set, writes a set back and
 * compares two sets. Loading walks a table of file names and exact sizes; a file that is present
 * is size-checked, decoded and validated, and its raw bytes are kept beside the decoded values.
 * Saving and comparing use those raw bytes, so saved camera files match the loaded ones byte for
 * byte. The stream record takes a separate path through CameraStreamParam.
 */
#include "CameraParams.h"

#include "FileUtils.h"
#include "UtilFile.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace AS {

namespace {

struct CameraFile
{
    const char* name;
    std::size_t size;
    bool required;
};

// In the order of CameraParams' private Block enumeration.
const CameraFile kFiles[] = {
    {"Pl.bin", 36, true},          {"Q.bin", 128, true},          {"LC_RT.bin", 96, false},
    {"Distort.bin", 80, false},    {"mapparamL.bin", 284, false}, {"mapparamR.bin", 284, false},
    {"Prgb.bin", 172, false},
};

// Not in kFiles: CameraStreamParam reads, checks and writes this file itself, and its bytes have
// no slot in m_blocks.
const char* const kStreamFile = "Stream.bin";

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Reads a file of at most limit bytes; a longer file is read up to limit + 1
// bytes so that the size check refuses it.
enum class ReadResult
{
    Ok,
    Missing,
    Failed
};

// Tells an absent file from an unreadable one, because the loader skips an absent optional file
// but gives up on a read failure.
ReadResult readSmallFile(const std::filesystem::path& path, std::size_t limit, std::vector<std::uint8_t>& out)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return ec ? ReadResult::Failed : ReadResult::Missing;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ReadResult::Failed;
    // For Pl.bin (limit 36) the buffer has 37 bytes: a 36-byte file yields 36, while a 50-byte
    // file yields 37 and fails the caller's size comparison.
    out.assign(limit + 1, 0);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    // Only bad() counts as a failure: a file of the right size ends before the buffer is full,
    // which sets eofbit and failbit in normal use.
    if (in.bad())
        return ReadResult::Failed;
    out.resize(std::size_t(in.gcount()));
    return ReadResult::Ok;
}

// Little-endian decoding of a block whose size was checked.
class Reader
{
public:
    // Keeps a reference, so the vector must outlive the reader and keep its bytes until the last
    // value is decoded. The accessors do no bounds check.
    explicit Reader(const std::vector<std::uint8_t>& b) : m_b(b) {}

    std::uint16_t u16(std::size_t at) const
    {
        return std::uint16_t(m_b[at] | (m_b[at + 1] << 8));
    }
    // Builds the value from shifted bytes, so the result does not depend on the host's byte order.
    // A NaN or infinity clears m_finite for good, which lets the loader check a whole block once
    // after decoding it.
    double f64(std::size_t at)
    {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= std::uint64_t(m_b[at + i]) << (8 * i);
        double d = 0.0;
        std::memcpy(&d, &u, 8);
        if (!std::isfinite(d))
            m_finite = false;
        return d;
    }
    bool finite() const { return m_finite; }

private:
    const std::vector<std::uint8_t>& m_b;
    bool m_finite = true;
};

Eigen::Matrix3d matrix3(Reader& r, std::size_t at)
{
    Eigen::Matrix3d m;
    for (int i = 0; i < 9; ++i)
        m(i / 3, i % 3) = r.f64(at + 8 * std::size_t(i));
    return m;
}

Eigen::Vector3d vector3(Reader& r, std::size_t at)
{
    return Eigen::Vector3d(r.f64(at), r.f64(at + 8), r.f64(at + 16));
}

Eigen::Matrix<double, 5, 1> distortion(Reader& r, std::size_t at)
{
    Eigen::Matrix<double, 5, 1> d;
    for (int i = 0; i < 5; ++i)
        d(i) = r.f64(at + 8 * std::size_t(i));
    return d;
}

// u16 width, u16 height, f64 fx, fy, cx, cy at offset 0.
CameraParams::Intrinsics pinhole(Reader& r)
{
    CameraParams::Intrinsics in;
    in.width = r.u16(0);
    in.height = r.u16(2);
    const double fx = r.f64(4), fy = r.f64(12), cx = r.f64(20), cy = r.f64(28);
    in.K << fx, 0.0, cx, 0.0, fy, cy, 0.0, 0.0, 1.0;
    return in;
}

bool validIntrinsics(const CameraParams::Intrinsics& in)
{
    return in.width > 0 && in.height > 0 && in.K(0, 0) > 0.0 && in.K(1, 1) > 0.0;
}

} // namespace

Eigen::Matrix4d CameraParams::Extrinsics::matrix() const
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 3>(0, 0) = R;
    m.block<3, 1>(0, 3) = T;
    return m;
}

// Decodes into a local set and moves it into params as the last step, so an early return cannot
// leave a half-filled set behind.
bool CameraParams::LoadCameraParams(const std::string& folder, CameraParams& params, std::string* error)
{
    if (folder.empty())
        return fail(error, "no camera parameter folder given");
    CameraParams p;
    // b indexes kFiles and m_blocks and selects the case below, so table, enumeration and switch
    // have to change together.
    for (int b = 0; b < BlockCount; ++b) {
        const CameraFile& wanted = kFiles[b];
        const std::filesystem::path path = std::filesystem::u8path(FileUtils::ConcatPaths(folder, wanted.name));
        std::vector<std::uint8_t> bytes;
        const ReadResult rr = readSmallFile(path, wanted.size, bytes);
        if (rr == ReadResult::Failed)
            return fail(error, std::string("cannot read ") + wanted.name);
        if (rr == ReadResult::Missing) {
            if (wanted.required)
                return fail(error, std::string("missing ") + wanted.name);
            // The block stays empty, which is how SaveCameraParams and isSameAs recognise an
            // absent file.
            continue;
        }
        if (bytes.size() != wanted.size)
            return fail(error, std::string(wanted.name) + (bytes.size() < wanted.size ? " is truncated" : " is too long") +
                                   " (expected " + std::to_string(wanted.size) + " bytes)");
        Reader r(bytes);
        bool valid = true;
        switch (b) {
        case BlockPl:
            p.m_pl = pinhole(r);
            valid = validIntrinsics(p.m_pl);
            p.m_hasPL = true;
            break;
        case BlockQ:
            for (int i = 0; i < 16; ++i)
                p.m_q(i / 4, i % 4) = r.f64(8 * std::size_t(i));
            p.m_hasQ = true;
            break;
        case BlockLcRt:
            p.m_stereoRt.R = matrix3(r, 0);
            p.m_stereoRt.T = vector3(r, 72);
            p.m_hasStereoRT = true;
            break;
        case BlockDistort:
            // Both results are dropped: decoding only runs the values through the finite check,
            // and the set keeps the raw bytes.
            distortion(r, 0);
            distortion(r, 40);
            break;
        case BlockMapParamL:
        case BlockMapParamR: {
            Intrinsics in;
            // The offsets add up from the field sizes: K starts at 4 and takes 72 bytes, D at 76
            // takes 40, R at 116 takes 72, and P at 188 takes 96, ending at 284.
            in.width = r.u16(0);
            in.height = r.u16(2);
            in.K = matrix3(r, 4);
            in.D = distortion(r, 76);
            matrix3(r, 116);
            for (int i = 0; i < 12; ++i)
                r.f64(188 + 8 * std::size_t(i));
            valid = validIntrinsics(in);
            if (b == BlockMapParamL) {
                p.m_plOrigin = in;
                p.m_hasPLOrigin = true;
            }
            break;
        }
        case BlockPrgb:
            p.m_prgb = pinhole(r);
            p.m_prgb.D = distortion(r, 36);
            p.m_rt.R = matrix3(r, 76);
            p.m_rt.T = vector3(r, 148);
            valid = validIntrinsics(p.m_prgb);
            p.m_hasPRGB = true;
            break;
        default:
            break;
        }
        // Tested before valid, so a NaN focal length is reported as a non-finite value and not as
        // an empty one.
        if (!r.finite())
            return fail(error, std::string(wanted.name) + " holds a value that is not a finite number");
        if (!valid)
            return fail(error, std::string(wanted.name) + " holds an empty image size or focal length");
        // r still refers to bytes and must not be used after this move.
        p.m_blocks[b] = std::move(bytes);
    }

    const std::string streamPath = FileUtils::ConcatPaths(folder, kStreamFile);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::u8path(streamPath), ec)) {
        std::string why;
        if (!CameraStreamParam::read(streamPath, p.m_stream, &why))
            return fail(error, why);
        p.m_hasStreamParam = true;
    }

    p.m_loaded = true;
    params = std::move(p);
    return true;
}

bool CameraParams::SaveCameraParams(const std::string& folder, const CameraParams& params, std::string* error)
{
    if (folder.empty())
        return fail(error, "no camera parameter folder given");
    if (!params.m_loaded)
        return fail(error, "the camera parameter set is not loaded");
    if (!FileUtils::MakeDir(folder))
        return fail(error, "cannot create " + folder);
    for (int b = 0; b < BlockCount; ++b) {
        const std::vector<std::uint8_t>& bytes = params.m_blocks[b];
        if (bytes.empty())
            continue;
        const std::string path = FileUtils::ConcatPaths(folder, kFiles[b].name);
        if (!util::writeFileAtomic(path, reinterpret_cast<const char*>(bytes.data()), bytes.size()))
            return fail(error, std::string("cannot write ") + kFiles[b].name);
    }
    if (params.m_hasStreamParam && !params.m_stream.write(FileUtils::ConcatPaths(folder, kStreamFile)))
        return fail(error, std::string("cannot write ") + kStreamFile);
    return true;
}

// Also sets the presence flag, without which SaveCameraParams skips the record; a change made
// through the non-const getStreamParam() does not set it.
void CameraParams::setStreamParam(const CameraStreamParam& param)
{
    m_stream = param;
    m_hasStreamParam = true;
}

// Two absent blocks compare equal as empty vectors. m_loaded is not compared.
bool CameraParams::isSameAs(const CameraParams& other) const
{
    for (int b = 0; b < BlockCount; ++b) {
        if (m_blocks[b] != other.m_blocks[b])
            return false;
    }
    if (m_hasStreamParam != other.m_hasStreamParam)
        return false;
    return !m_hasStreamParam || m_stream.isSameStream(other.m_stream);
}

} // namespace AS

/*
 * Encodes the stream set-up as a fixed-size little-endian record, decodes and checks such a
 * record, and stores it in a file. write gets its bytes from toBytes and moves the finished file
 * into place; read takes the bytes from disk and hands them to fromBytes, which does the format
 * and range checks. The offsets in toBytes and fromBytes mirror each other and have to change
 * together. setSensorRotate keeps the rotation code and its matrix in step, and decoding goes
 * through it too.
 */
#include "CameraStreamParam.h"

#include "FrameFileConversion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace AS {

namespace {

const char kTag[4] = {'N', 'S', 'S', 'P'};

// Low byte first: 640 is 0x0280 and is stored as 0x80, 0x02.
void putU16(std::vector<std::uint8_t>& b, std::size_t at, int v)
{
    const auto u = static_cast<std::uint16_t>(v);
    b[at] = std::uint8_t(u & 0xff);
    b[at + 1] = std::uint8_t(u >> 8);
}

void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t u)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t((u >> (8 * i)) & 0xff);
}

// Stores the float's bit pattern, so no rounding happens between writing and reading.
void putF32(std::vector<std::uint8_t>& b, std::size_t at, float f)
{
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    putU32(b, at, u);
}

int getU16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return int(b[at]) | (int(b[at + 1]) << 8);
}

std::uint32_t getU32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= std::uint32_t(b[at + i]) << (8 * i);
    return u;
}

// Copies the bits instead of converting the number: the rotation code -1 is stored as 0xFFFFFFFF
// and comes back as -1.
std::int32_t getI32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    const std::uint32_t u = getU32(b, at);
    std::int32_t v = 0;
    std::memcpy(&v, &u, 4);
    return v;
}

float getF32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    const std::uint32_t u = getU32(b, at);
    float f = 0.0f;
    std::memcpy(&f, &u, 4);
    return f;
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

// Colour channels, clip radius and sensor rotation are not parameters and keep their defaults; the
// last two have setters.
CameraStreamParam::CameraStreamParam(float depthScale, float depthFar, float depthNear, int depthWidth,
                                     int depthHeight, int irWidth, int irHeight, int colorWidth, int colorHeight,
                                     int inputMode)
    : m_depthScale(depthScale),
      m_depthFar(depthFar),
      m_depthNear(depthNear),
      m_depthWidth(depthWidth),
      m_depthHeight(depthHeight),
      m_irWidth(irWidth),
      m_irHeight(irHeight),
      m_colorWidth(colorWidth),
      m_colorHeight(colorHeight),
      m_inputMode(inputMode)
{
}

void CameraStreamParam::setSensorRotate(int rotate)
{
    m_sensorRotate = rotate;
    m_sensorRotateMatrix = CalcSensorRotateMatrix(rotate);
}

DIZ::Matrix4x4 CameraStreamParam::CalcSensorRotateMatrix(int rotate)
{
    return FrameFileConversion::SensorRotateMatrix(rotate);
}

// Depth scales 0.1 and 0.1000005 match, 0.1 and 0.10001 do not. The depth limits are not compared,
// so records that differ only in them count as the same stream.
bool CameraStreamParam::isSameStream(const CameraStreamParam& o) const
{
    return std::fabs(double(m_depthScale) - double(o.m_depthScale)) <= 1e-6 && m_depthWidth == o.m_depthWidth &&
           m_depthHeight == o.m_depthHeight && m_irWidth == o.m_irWidth && m_irHeight == o.m_irHeight &&
           m_colorWidth == o.m_colorWidth && m_colorHeight == o.m_colorHeight &&
           m_colorChannels == o.m_colorChannels && m_inputMode == o.m_inputMode &&
           m_sensorRotate == o.m_sensorRotate;
}

std::vector<std::uint8_t> CameraStreamParam::toBytes() const
{
    // Each offset is the previous one plus that field's size; the last field ends at 44 + 4 = 48,
    // which is kFileSize.
    std::vector<std::uint8_t> b(kFileSize, 0);
    std::memcpy(b.data(), kTag, 4);
    putU32(b, 4, kFileVersion);
    putF32(b, 8, m_depthScale);
    putF32(b, 12, m_depthFar);
    putF32(b, 16, m_depthNear);
    putU16(b, 20, m_depthWidth);
    putU16(b, 22, m_depthHeight);
    putU16(b, 24, m_irWidth);
    putU16(b, 26, m_irHeight);
    putU16(b, 28, m_colorWidth);
    putU16(b, 30, m_colorHeight);
    putU32(b, 32, std::uint32_t(m_colorChannels));
    putU32(b, 36, std::uint32_t(m_inputMode));
    putU32(b, 40, std::uint32_t(m_depthClipRadius));
    putU32(b, 44, std::uint32_t(m_sensorRotate));
    return b;
}

bool CameraStreamParam::fromBytes(const std::vector<std::uint8_t>& b, CameraStreamParam& param, std::string* error)
{
    // Eight bytes cover the tag and the version, which are read next. The version is tested before
    // the full size, so a file of another version and length is reported by its version.
    if (b.size() < 8)
        return fail(error, "stream file truncated: " + std::to_string(b.size()) + " bytes");
    if (std::memcmp(b.data(), kTag, 4) != 0)
        return fail(error, "not a stream file (wrong tag)");
    const std::uint32_t version = getU32(b, 4);
    if (version != kFileVersion)
        return fail(error, "unsupported stream file version " + std::to_string(version));
    if (b.size() != kFileSize)
        return fail(error, "stream file has " + std::to_string(b.size()) + " bytes, expected " +
                               std::to_string(kFileSize));
    CameraStreamParam p;
    p.m_depthScale = getF32(b, 8);
    p.m_depthFar = getF32(b, 12);
    p.m_depthNear = getF32(b, 16);
    p.m_depthWidth = getU16(b, 20);
    p.m_depthHeight = getU16(b, 22);
    p.m_irWidth = getU16(b, 24);
    p.m_irHeight = getU16(b, 26);
    p.m_colorWidth = getU16(b, 28);
    p.m_colorHeight = getU16(b, 30);
    p.m_colorChannels = getI32(b, 32);
    p.m_inputMode = getI32(b, 36);
    p.m_depthClipRadius = getI32(b, 40);
    const int rotate = getI32(b, 44);
    // NaN <= 0 is false, so the comparison alone would let a NaN scale through.
    if (!std::isfinite(p.m_depthScale) || p.m_depthScale <= 0.0f)
        return fail(error, "stream file: invalid depth scale");
    if (!std::isfinite(p.m_depthFar) || !std::isfinite(p.m_depthNear))
        return fail(error, "stream file: invalid depth limits");
    if (p.m_colorChannels < 0 || p.m_colorChannels > 4 || p.m_inputMode < 0 || p.m_depthClipRadius < 0)
        return fail(error, "stream file: invalid channel count, input mode or clip radius");
    if (rotate < SENSOR_COORD_ROTATE_NONE || rotate > SENSOR_COORD_ROTATE_CODE_5)
        return fail(error, "stream file: invalid sensor rotation " + std::to_string(rotate));
    p.setSensorRotate(rotate);
    param = p;
    return true;
}

bool CameraStreamParam::write(const std::string& path) const
{
    if (path.empty())
        return false;
    const std::vector<std::uint8_t> bytes = toBytes();
    const std::filesystem::path target = std::filesystem::u8path(path);
    std::filesystem::path temp = target;
    // The temporary file lies in the target's own folder, so the rename can stay within one file
    // system.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Buffered bytes may be written out only here, so the stream is tested after close and not
        // just after write. Closing also has to come before the rename, which Windows can refuse
        // for an open file.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    // Replaces an existing target; if it fails, the temporary file is removed and the function
    // returns false.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool CameraStreamParam::read(const std::string& path, CameraStreamParam& param, std::string* error)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        return fail(error, "cannot open stream file " + path);
    // Read at most one byte more than a valid file has.
    std::vector<std::uint8_t> bytes(kFileSize + 1);
    // Asks for 49 bytes, so even a valid file of 48 ends early and sets failbit. gcount gives the
    // real length, and a short or long file gets its error message from fromBytes.
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    if (in.bad())
        return fail(error, "cannot read stream file " + path);
    return fromBytes(bytes, param, error);
}

} // namespace AS

#include "CameraParamFiles.h"

#include "UtilFile.h"
#include "UtilText.h"

#include <memory>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sim {

const char* const CameraParamFiles::kPl = "Pl.bin";
const char* const CameraParamFiles::kLcRt = "LC_RT.bin";
const char* const CameraParamFiles::kDistort = "Distort.bin";
const char* const CameraParamFiles::kQ = "Q.bin";
const char* const CameraParamFiles::kMapParamL = "mapparamL.bin";
const char* const CameraParamFiles::kMapParamR = "mapparamR.bin";
const char* const CameraParamFiles::kPrgb = "Prgb.bin";
const char* const CameraParamFiles::kCamparamLocal = "camparam.bin";
const char* const CameraParamFiles::kCamparamDevice = "camparam.yaml";
const char* const CameraParamFiles::kDeviceFolder = "/data/camparam/";

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPlSize = 36;
constexpr std::size_t kLcRtSize = 96;
constexpr std::size_t kDistortSize = 80;
constexpr std::size_t kQSize = 128;
constexpr std::size_t kMapSize = 284;
constexpr std::size_t kPrgbSize = 172;

class Writer
{
public:
    void u16(int v)
    {
        const auto x = static_cast<std::uint16_t>(v);
        m_bytes.push_back(static_cast<std::uint8_t>(x & 0xff));
        m_bytes.push_back(static_cast<std::uint8_t>(x >> 8));
    }
    void f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            m_bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    void distortion(const LensDistortion& d)
    {
        f64(d.k1);
        f64(d.k2);
        f64(d.p1);
        f64(d.p2);
        f64(d.k3);
    }
    void rotation(const DIZ::Matrix4x4& m)
    {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                f64(m(r, c));
            }
        }
    }
    void translation(const DIZ::Matrix4x4& m)
    {
        for (int r = 0; r < 3; ++r) {
            f64(m(r, 3));
        }
    }
    void camera3x3(const CameraIntrinsics& k)
    {
        const double v[9] = {k.fx, 0.0, k.cx, 0.0, k.fy, k.cy, 0.0, 0.0, 1.0};
        for (double x : v) {
            f64(x);
        }
    }
    Bytes take() { return std::move(m_bytes); }

private:
    Bytes m_bytes;
};

class Reader
{
public:
    explicit Reader(const Bytes& b) : m_b(b) {}
    int u16()
    {
        const int v = m_b[m_pos] | (m_b[m_pos + 1] << 8);
        m_pos += 2;
        return v;
    }
    double f64()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits |= std::uint64_t(m_b[m_pos + i]) << (8 * i);
        }
        m_pos += 8;
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) {
            m_finite = false;
        }
        return v;
    }
    LensDistortion distortion()
    {
        LensDistortion d;
        d.k1 = f64();
        d.k2 = f64();
        d.p1 = f64();
        d.p2 = f64();
        d.k3 = f64();
        return d;
    }
    DIZ::Matrix4x4 rotation()
    {
        DIZ::Matrix4x4 m;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m(r, c) = f64();
            }
        }
        return m;
    }
    void translation(DIZ::Matrix4x4& m)
    {
        for (int r = 0; r < 3; ++r) {
            m(r, 3) = f64();
        }
    }
    void camera3x3(CameraIntrinsics& k)
    {
        double v[9];
        for (double& x : v) {
            x = f64();
        }
        k.fx = v[0];
        k.cx = v[2];
        k.fy = v[4];
        k.cy = v[5];
    }
    bool finite() const { return m_finite; }

private:
    const Bytes& m_b;
    std::size_t m_pos = 0;
    bool m_finite = true;
};

Bytes mapParam(const CameraIntrinsics& raw, const DIZ::Matrix4x4& rect, const DIZ::Matrix4x4& proj)
{
    Writer w;
    w.u16(raw.width);
    w.u16(raw.height);
    w.camera3x3(raw);
    w.distortion(raw.distortion);
    w.rotation(rect);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            w.f64(proj(r, c));
        }
    }
    return w.take();
}

bool setError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

bool writeFile(const std::filesystem::path& path, const Bytes& data, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return setError(error, "cannot create folder " + path.parent_path().u8string());
    }
    // Written beside the target and renamed over it: a failed write leaves
    // the old file.
    if (!util::writeFileAtomic(path.u8string(), reinterpret_cast<const char*>(data.data()), data.size())) {
        return setError(error, "cannot write " + path.u8string());
    }
    return true;
}

bool readFile(const std::filesystem::path& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Parameter files are small; anything large is not one of ours.
    if (size < 0 || size > (1 << 20)) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), size);
    return bool(in);
}

Bytes xorWith(const std::string& text, const std::string& key)
{
    const std::unique_ptr<char[]> out(util::xorWithKey(text.data(), static_cast<int>(text.size()), key.c_str()));
    return out ? Bytes(out.get(), out.get() + text.size()) : Bytes();
}

} // namespace

std::map<std::string, Bytes> CameraParamFiles::binaryFiles(const CameraRig& rig)
{
    std::map<std::string, Bytes> files;
    {
        Writer w;
        w.u16(rig.depth.width);
        w.u16(rig.depth.height);
        w.f64(rig.depth.fx);
        w.f64(rig.depth.fy);
        w.f64(rig.depth.cx);
        w.f64(rig.depth.cy);
        files[kPl] = w.take();
    }
    {
        Writer w;
        const DIZ::Matrix4x4 lr = rig.leftToRight();
        w.rotation(lr);
        w.translation(lr);
        files[kLcRt] = w.take();
    }
    {
        Writer w;
        w.distortion(rig.leftRaw.distortion);
        w.distortion(rig.rightRaw.distortion);
        files[kDistort] = w.take();
    }
    {
        Writer w;
        const DIZ::Matrix4x4 q = rig.q();
        for (int i = 0; i < 16; ++i) {
            w.f64(q.GetValues()[i]);
        }
        files[kQ] = w.take();
    }
    files[kMapParamL] = mapParam(rig.leftRaw, rig.leftRectification, rig.leftProjection());
    files[kMapParamR] = mapParam(rig.rightRaw, rig.rightRectification, rig.rightProjection());
    {
        Writer w;
        w.u16(rig.colour.width);
        w.u16(rig.colour.height);
        w.f64(rig.colour.fx);
        w.f64(rig.colour.fy);
        w.f64(rig.colour.cx);
        w.f64(rig.colour.cy);
        w.distortion(rig.colour.distortion);
        w.rotation(rig.depthToColour);
        w.translation(rig.depthToColour);
        files[kPrgb] = w.take();
    }
    return files;
}

std::map<std::string, Bytes> CameraParamFiles::deviceFiles(const CameraRig& rig)
{
    std::map<std::string, Bytes> out;
    const std::string folder = kDeviceFolder;
    for (auto& [name, bytes] : binaryFiles(rig)) {
        const std::string sub = name == kQ ? std::string("camparamLR/") + kQ : name;
        out[folder + sub] = std::move(bytes);
    }
    const std::string text = calibrationText(rig);
    out[folder + kCamparamDevice] = Bytes(text.begin(), text.end());
    return out;
}

bool CameraParamFiles::writeDeviceFiles(const CameraRig& rig, const std::string& root, std::string* error)
{
    std::string why;
    if (!rig.isValid(&why)) {
        return setError(error, "invalid camera rig: " + why);
    }
    for (const auto& [path, bytes] : deviceFiles(rig)) {
        if (!writeFile(std::filesystem::u8path(root + path), bytes, error)) {
            return false;
        }
    }
    return true;
}

bool CameraParamFiles::writeLocalFolder(const CameraRig& rig, const std::string& folder,
                                        const std::string& accessKey, std::string* error)
{
    std::string why;
    if (!rig.isValid(&why)) {
        return setError(error, "invalid camera rig: " + why);
    }
    const std::filesystem::path dir = std::filesystem::u8path(folder);
    for (const auto& [name, bytes] : binaryFiles(rig)) {
        if (!writeFile(dir / name, bytes, error)) {
            return false;
        }
    }
    if (!accessKey.empty()) {
        return writeFile(dir / kCamparamLocal, xorWith(calibrationText(rig), accessKey), error);
    }
    return true;
}

bool CameraParamFiles::decodeBinaryFiles(const std::map<std::string, Bytes>& files, CameraRig& rig,
                                         std::string* error)
{
    const std::pair<const char*, std::size_t> expected[] = {
        {kPl, kPlSize},         {kLcRt, kLcRtSize},     {kDistort, kDistortSize}, {kQ, kQSize},
        {kMapParamL, kMapSize}, {kMapParamR, kMapSize}, {kPrgb, kPrgbSize}};
    for (const auto& [name, size] : expected) {
        const auto it = files.find(name);
        if (it == files.end()) {
            return setError(error, std::string("missing camera file ") + name);
        }
        if (it->second.size() != size) {
            return setError(error, std::string("camera file ") + name + " has " +
                                       std::to_string(it->second.size()) + " bytes, expected " +
                                       std::to_string(size));
        }
    }
    CameraRig out = rig;
    bool finite = true;
    {
        Reader r(files.at(kPl));
        out.depth = CameraIntrinsics();
        out.depth.width = r.u16();
        out.depth.height = r.u16();
        out.depth.fx = r.f64();
        out.depth.fy = r.f64();
        out.depth.cx = r.f64();
        out.depth.cy = r.f64();
        finite = finite && r.finite();
    }
    LensDistortion leftD;
    LensDistortion rightD;
    {
        Reader r(files.at(kDistort));
        leftD = r.distortion();
        rightD = r.distortion();
        finite = finite && r.finite();
    }
    {
        Reader r(files.at(kQ));
        DIZ::Matrix4x4 q;
        for (int i = 0; i < 16; ++i) {
            q.GetValues()[i] = r.f64();
        }
        finite = finite && r.finite();
        out.baseline = q(3, 2) != 0.0 ? 1.0 / q(3, 2) : 0.0;
    }
    auto readMap = [&finite](const Bytes& b, CameraIntrinsics& raw, DIZ::Matrix4x4& rect) {
        Reader r(b);
        raw = CameraIntrinsics();
        raw.width = r.u16();
        raw.height = r.u16();
        r.camera3x3(raw);
        raw.distortion = r.distortion();
        rect = r.rotation();
        for (int i = 0; i < 12; ++i) {
            r.f64();
        }
        finite = finite && r.finite();
    };
    readMap(files.at(kMapParamL), out.leftRaw, out.leftRectification);
    readMap(files.at(kMapParamR), out.rightRaw, out.rightRectification);
    out.leftRaw.distortion = leftD;
    out.rightRaw.distortion = rightD;
    {
        Reader r(files.at(kLcRt));
        r.rotation();
        DIZ::Matrix4x4 t;
        r.translation(t);
        finite = finite && r.finite();
    }
    {
        Reader r(files.at(kPrgb));
        out.colour = CameraIntrinsics();
        out.colour.width = r.u16();
        out.colour.height = r.u16();
        out.colour.fx = r.f64();
        out.colour.fy = r.f64();
        out.colour.cx = r.f64();
        out.colour.cy = r.f64();
        out.colour.distortion = r.distortion();
        out.depthToColour = r.rotation();
        r.translation(out.depthToColour);
        finite = finite && r.finite();
    }
    if (!finite) {
        return setError(error, "camera files hold values that are not finite");
    }
    std::string why;
    if (!out.isValid(&why)) {
        return setError(error, "camera files describe an invalid rig: " + why);
    }
    rig = out;
    return true;
}

bool CameraParamFiles::readLocalFolder(const std::string& folder, CameraRig& rig, const std::string& accessKey,
                                       std::string* error)
{
    const std::filesystem::path dir = std::filesystem::u8path(folder);
    std::map<std::string, Bytes> files;
    for (const char* name : {kPl, kLcRt, kDistort, kQ, kMapParamL, kMapParamR, kPrgb}) {
        Bytes bytes;
        if (!readFile(dir / name, bytes)) {
            return setError(error, std::string("cannot read camera file ") + (dir / name).u8string());
        }
        files[name] = std::move(bytes);
    }
    CameraRig out = rig;
    if (!decodeBinaryFiles(files, out, error)) {
        return false;
    }
    if (!accessKey.empty()) {
        Bytes scrambled;
        if (readFile(dir / kCamparamLocal, scrambled)) {
            const std::string plain(scrambled.begin(), scrambled.end());
            const Bytes bytes = xorWith(plain, accessKey);
            CameraRig fromText = out;
            if (!parseCalibrationText(std::string(bytes.begin(), bytes.end()), fromText, error)) {
                return false;
            }
            out.projectorPosition = fromText.projectorPosition;
            out.depthScale = fromText.depthScale;
            out.calibrationTime = fromText.calibrationTime;
        }
    }
    rig = out;
    return true;
}

} // namespace sim

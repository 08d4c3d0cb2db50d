/*
 * Saves a camera rig as a set of parameter files and reads it back. Writing turns the rig into the
 * calibration library's parameter set, lets its codec encode that to named byte blocks, and stores
 * them under the device's paths or flat in a local folder. Reading goes the other way on a copy,
 * so the caller's rig changes only once all checks have passed. Failures return false, with a
 * reason in the optional error string.
 */
#include "CameraParamFiles.h"

#include "CameraRigParamSet.h"
#include "UtilFile.h"
#include "UtilText.h"

#include <memory>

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
namespace codec = KX::Calibration;

// Returns false so that a caller can report and leave in one statement.
bool setError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

bool writeFile(const std::filesystem::path& path, const Bytes& data, std::string* error)
{
    // The error_code overload reports failure without throwing; a folder that already exists is no
    // error.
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
    // tellg gives -1 on failure, which the size check below catches together with files over
    // 1048576 bytes.
    const std::streamoff size = in.tellg();
    // Parameter files are small; anything large is not one of ours.
    if (size < 0 || size > (1 << 20)) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), size);
    // A read that comes up short sets the stream's fail state and so returns false.
    return bool(in);
}

// XOR with the same key undoes itself, so writeLocalFolder and readLocalFolder share this one
// function. The returned array is owned here and freed after the copy; a null result gives empty
// bytes.
Bytes xorWith(const std::string& text, const std::string& key)
{
    const std::unique_ptr<char[]> out(util::xorWithKey(text.data(), static_cast<int>(text.size()), key.c_str()));
    return out ? Bytes(out.get(), out.get() + text.size()) : Bytes();
}

} // namespace

std::map<std::string, Bytes> CameraParamFiles::binaryFiles(const CameraRig& rig)
{
    return codec::CameraParamCodec::encodeBinaryFiles(toParamSet(rig));
}

std::map<std::string, Bytes> CameraParamFiles::deviceFiles(const CameraRig& rig)
{
    std::map<std::string, Bytes> out;
    const std::string folder = kDeviceFolder;
    // The loop keeps the temporary map alive, and the non-const binding lets the bytes be moved
    // out instead of copied.
    for (auto& [name, bytes] : binaryFiles(rig)) {
        // Compares the text of the name, so kQ must match the key the codec uses or the file lands
        // in the wrong folder.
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
    // Checked before the first write, so an invalid rig leaves the disk untouched.
    if (!rig.isValid(&why)) {
        return setError(error, "invalid camera rig: " + why);
    }
    for (const auto& [path, bytes] : deviceFiles(rig)) {
        // Joined as plain strings because the device path starts with a slash, and the path
        // operator / would then drop root. A root of "out" gives "out/data/camparam/Pl.bin". Files
        // written before a failure stay.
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
    // With an empty key, a camparam.bin already in the folder is left as it is.
    if (!accessKey.empty()) {
        return writeFile(dir / kCamparamLocal, xorWith(calibrationText(rig), accessKey), error);
    }
    return true;
}

bool CameraParamFiles::decodeBinaryFiles(const std::map<std::string, Bytes>& files, CameraRig& rig,
                                         std::string* error)
{
    // Filled from the caller's rig, so that entries the decoder does not set hold its values.
    codec::CameraParamSet set = toParamSet(rig);
    if (!codec::CameraParamCodec::decodeBinaryFiles(files, set, error)) {
        return false;
    }
    CameraRig out = rig;
    out.depth = fromParamCamera(set.depth);
    // (3, 2) of the reprojection matrix is 1 / baseline.
    out.baseline = set.q[14] != 0.0 ? 1.0 / set.q[14] : 0.0;
    out.leftRaw = fromParamCamera(set.leftRaw);
    out.rightRaw = fromParamCamera(set.rightRaw);
    out.leftRectification = fromRotation(set.leftRectification);
    out.rightRectification = fromRotation(set.rightRectification);
    out.colour = fromParamCamera(set.colour);
    out.depthToColour = fromRotation(set.depthToColourR);
    for (int r = 0; r < 3; ++r) {
        out.depthToColour(r, 3) = set.depthToColourT[std::size_t(r)];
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
    // All seven are required: the first one that cannot be read ends the call with its path in the
    // error.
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
        // An unreadable camparam.bin is skipped without an error, but one that is read and then
        // does not parse fails the whole call.
        if (readFile(dir / kCamparamLocal, scrambled)) {
            const std::string plain(scrambled.begin(), scrambled.end());
            const Bytes bytes = xorWith(plain, accessKey);
            CameraRig fromText = out;
            if (!parseCalibrationText(std::string(bytes.begin(), bytes.end()), fromText, error)) {
                return false;
            }
            // Only these three fields come from the text. It also describes the cameras, but for
            // those the binary files win.
            out.projectorPosition = fromText.projectorPosition;
            out.depthScale = fromText.depthScale;
            out.calibrationTime = fromText.calibrationTime;
        }
    }
    rig = out;
    return true;
}

} // namespace sim

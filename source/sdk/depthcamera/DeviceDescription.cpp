/*
 * Reads a scanner's JSON description and checks each value's range as well as how values fit
 * together. DeviceDescription::parse fills a local object through parseObject and hands it over
 * only when everything passed, so a refused text leaves the caller's object alone. The order
 * inside parseObject counts: the serial yields the default name and the model code, and the
 * calibration is checked against streams read before it. The read helpers share one convention: a
 * missing optional member keeps the value already there, and false comes with a reason in why.
 */
#include "DeviceDescription.h"

#include "json_members.h"
#include "jsonxx.h"

#include "UtilConfine.h"
#include "UtilModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

namespace kx {
namespace detail {
namespace {

using jsonxx::json_variant;
using jsonxx::member;
using jsonxx::readBool;
using jsonxx::readInt;
using jsonxx::readNumber;
using jsonxx::readText;

// A measuring range [near, far] in mm.
bool readRange(const json_variant& object, const char* name, int& nearOut, int& farOut, std::string& why)
{
    const json_variant* range = member(object, name);
    if (!range) {
        return true;
    }
    if (!range->is_array() || range->size() != 2 || !(*range)[0].is_number() || !(*range)[1].is_number()) {
        why = std::string("\"") + name + "\" is not two numbers";
        return false;
    }
    const double lo = (*range)[0].get_float();
    const double hi = (*range)[1].get_float();
    // Written as a negation so that NaN is refused too, since every comparison with NaN is false.
    if (!(lo >= 0.0 && lo < hi && hi <= 60000.0)) {
        why = std::string("\"") + name + "\" is not 0 <= near < far <= 60000";
        return false;
    }
    // Fractions are dropped: a near limit of 299.7 becomes 299.
    nearOut = static_cast<int>(lo);
    farOut = static_cast<int>(hi);
    return true;
}

// A printable text without blanks, 1 to 31 characters: fits a 32-byte field.
bool isFieldText(const std::string& text, bool mayBeEmpty)
{
    if (text.size() > 31 || (text.empty() && !mayBeEmpty)) {
        return false;
    }
    for (char c : text) {
        // Works whether char is signed or not: a byte above 127 is either negative, and so below
        // the blank, or larger than '~'. Both ways it is refused.
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// Appends to out entry by entry. After a failure out may hold the entries before the bad one,
// which is of no effect because parse then drops the whole local description.
bool readStreams(const json_variant& list, bool colour, std::vector<StreamInfo>& out, std::string& why)
{
    if (!list.is_array()) {
        why = "a stream list is not an array";
        return false;
    }
    for (const json_variant& entry : list) {
        if (!entry.is_object()) {
            why = "a stream description is not an object";
            return false;
        }
        int format = colour ? Format::Colour : Format::Depth;
        // Zero lies outside the accepted 8 to 4096, so a zero left after reading means that the
        // member was missing.
        int width = 0;
        int height = 0;
        double fps = 10.0;
        if (!readInt(entry, "format", 0, 1000, format, why) || !readInt(entry, "width", 8, 4096, width, why) ||
            !readInt(entry, "height", 8, 4096, height, why) || !readNumber(entry, "fps", 0.1, 120.0, fps, why)) {
            return false;
        }
        // The range 0 to 1000 above only bounds the number. Here the format must also suit its
        // list: a colour format among the depth streams is refused, and so is a depth format among
        // the colour streams.
        const bool known = colour ? format == Format::Colour
                                  : (format == Format::Depth || format == Format::DepthTriggered ||
                                     format == Format::Infrared || format == Format::PointsCrossLine ||
                                     format == Format::PointsSingleLine || format == Format::PointsParallelLines);
        if (!known) {
            why = "stream format " + std::to_string(format) + " is not offered by the simulated scanners";
            return false;
        }
        if (width == 0 || height == 0) {
            why = "a stream description lacks its width or height";
            return false;
        }
        out.push_back(StreamInfo{format, width, height, static_cast<float>(fps)});
    }
    return true;
}

// Works on the text of the path alone, so the file need not exist. With the folder "data/devices",
// "../meshes/a.ply" becomes "data/meshes/a.ply". Without a folder a relative path stays relative.
std::string resolve(const std::string& baseFolder, const std::string& path)
{
    const std::filesystem::path p = std::filesystem::u8path(path);
    if (p.is_absolute() || baseFolder.empty()) {
        return p.lexically_normal().u8string();
    }
    return (std::filesystem::u8path(baseFolder) / p).lexically_normal().u8string();
}

bool readSeed(const json_variant& object, const char* name, std::uint64_t& out, std::string& why)
{
    // Goes through int because readInt does. The lower limit 0 keeps the cast back to unsigned
    // from wrapping, and a missing member puts the old value back.
    int value = static_cast<int>(out);
    if (!readInt(object, name, 0, 2147483647, value, why)) {
        return false;
    }
    out = static_cast<std::uint64_t>(value);
    return true;
}

bool readScene(const json_variant& scene, const std::string& baseFolder, SceneOptions& o, std::string& why)
{
    if (!scene.is_object()) {
        why = "\"scene\" is not an object";
        return false;
    }
    std::string mesh;
    if (!readText(scene, "mesh", mesh, why)) {
        return false;
    }
    // An empty text must not reach resolve, which would turn it into the path of the folder
    // itself.
    if (!mesh.empty()) {
        o.meshPath = resolve(baseFolder, mesh);
    }
    if (const json_variant* builtIn = member(scene, "builtIn")) {
        // The type test comes first, so no member is looked up in something that is not an object.
        if (!builtIn->is_object() || !readNumber(*builtIn, "detail", 0.1, 4.0, o.detail, why) ||
            !readInt(*builtIn, "markers", 0, 500, o.markerCount, why) ||
            !readNumber(*builtIn, "markerRadius", 0.5, 20.0, o.markerRadius, why) ||
            !readSeed(*builtIn, "seed", o.seed, why)) {
            // The read helpers set their own reason, so an empty one here means that the type test
            // failed. This counts on why being empty beforehand, which parse sees to; the same
            // pattern returns further down.
            why = why.empty() ? "\"builtIn\" is not an object" : why;
            return false;
        }
    }
    if (const json_variant* path = member(scene, "path")) {
        if (!path->is_object()) {
            why = "\"path\" is not an object";
            return false;
        }
        if (const json_variant* target = member(*path, "target")) {
            if (!target->is_array() || target->size() != 3) {
                why = "\"target\" is not three numbers";
                return false;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                if (!(*target)[i].is_number() || !std::isfinite((*target)[i].get_float())) {
                    why = "\"target\" is not three numbers";
                    return false;
                }
                o.target[i] = (*target)[i].get_float();
            }
        }
        if (!readNumber(*path, "distance", 50.0, 5000.0, o.distance, why) ||
            !readNumber(*path, "distanceAmplitude", 0.0, 1000.0, o.distanceAmplitude, why) ||
            !readNumber(*path, "distancePeriod", 0.1, 3600.0, o.distancePeriod, why) ||
            !readNumber(*path, "elevation", -80.0, 80.0, o.elevation, why) ||
            !readNumber(*path, "elevationAmplitude", 0.0, 80.0, o.elevationAmplitude, why) ||
            !readNumber(*path, "elevationPeriod", 0.1, 3600.0, o.elevationPeriod, why) ||
            !readNumber(*path, "startAngle", -360.0, 360.0, o.startAngle, why) ||
            !readNumber(*path, "angularSpeed", -360.0, 360.0, o.angularSpeed, why) ||
            !readNumber(*path, "jitterPosition", 0.0, 50.0, o.jitterPosition, why) ||
            !readNumber(*path, "jitterRotation", 0.0, 10.0, o.jitterRotation, why) ||
            !readSeed(*path, "seed", o.pathSeed, why)) {
            return false;
        }
        // Judged after reading, so an amplitude given alone is held against the distance already
        // in o. Distance 400 with amplitude 400 would reach the target and is refused. Elevation
        // -60 with amplitude 30 adds up to 90 and is refused, while 80 with 4 gives 84 and passes.
        if (o.distanceAmplitude >= o.distance || std::fabs(o.elevation) + o.elevationAmplitude >= 85.0) {
            why = "the path comes too near the target or too steep";
            return false;
        }
    }
    return true;
}

// The model code whose scanners have a calibration mode.
constexpr const char* kCalibrationModel = "0L1";

// The match is exact in format, width and height; the frame rate plays no part.
bool hasStream(const std::vector<StreamInfo>& streams, std::int32_t format, int width, int height)
{
    return std::any_of(streams.begin(), streams.end(), [&](const StreamInfo& s) {
        return s.format == format && s.width == width && s.height == height;
    });
}

// Needs the serial, base folder and both stream lists already in d. It writes straight into
// d.calibration, so after a failure some members may be set while enabled is not.
bool readCalibration(const json_variant& object, DeviceDescription& d, std::string& why)
{
    CalibrationOptions& c = d.calibration;
    if (!object.is_object()) {
        why = "\"calibration\" is not an object";
        return false;
    }
    // The code comes from the serial, so a "name" in the description cannot open or close this
    // mode.
    if (d.modelCode() != kCalibrationModel) {
        why = std::string("\"calibration\" needs a scanner of model code ") + kCalibrationModel;
        return false;
    }
    const auto infrared = std::find_if(d.depthStreams.begin(), d.depthStreams.end(),
                                       [](const StreamInfo& s) { return s.format == Format::Infrared; });
    if (infrared == d.depthStreams.end()) {
        why = "\"calibration\" needs an infrared stream (format 4)";
        return false;
    }
    // The first infrared stream in the list gives the default size: with 1280 x 1024 listed before
    // 640 x 512, the calibration runs at 1280 x 1024 unless "size" says otherwise.
    c.width = infrared->width;
    c.height = infrared->height;
    if (const json_variant* size = member(object, "size")) {
        // Both numbers are range-checked before the casts to int below, so the casts cannot cut
        // off anything.
        if (!size->is_array() || size->size() != 2 || !(*size)[0].is_integer() || !(*size)[1].is_integer() ||
            (*size)[0].get_integer() < 8 || (*size)[0].get_integer() > 4096 || (*size)[1].get_integer() < 8 ||
            (*size)[1].get_integer() > 4096) {
            why = "\"size\" is not two whole numbers 8 to 4096";
            return false;
        }
        c.width = static_cast<int>((*size)[0].get_integer());
        c.height = static_cast<int>((*size)[1].get_integer());
    }
    std::string optics = "calibration";
    if (!readText(object, "optics", optics, why)) {
        return false;
    }
    if (optics != "calibration" && optics != "scanner") {
        why = "\"optics\" is neither \"calibration\" nor \"scanner\"";
        return false;
    }
    // Has to be set before the stream check that follows, which asks for a colour stream of this
    // size only when the optics are not the scanner's own.
    c.ownOptics = optics == "scanner";
    // With its own optics the colour camera's picture of each set comes at
    // the calibration size whatever the size of the colour stream that runs.
    if (!hasStream(d.depthStreams, Format::Infrared, c.width, c.height) ||
        (!c.ownOptics && !hasStream(d.colourStreams, Format::Colour, c.width, c.height))) {
        why = "\"calibration\" needs an infrared and a colour stream of " + std::to_string(c.width) + " x " +
              std::to_string(c.height);
        return false;
    }
    std::string board = "sim";
    if (!readText(object, "board", board, why)) {
        return false;
    }
    // The name is only checked, not kept.
    if (board != "sim") {
        why = "\"board\" names no known board (\"sim\")";
        return false;
    }
    std::string handFile;
    if (!readText(object, "handFile", handFile, why)) {
        return false;
    }
    // The hand file lies in the description's own folder (or below it).
    if (!handFile.empty() && !util::confinePath(d.baseFolder, handFile, c.handFile)) {
        why = "\"handFile\" does not name a file in the description's folder";
        return false;
    }
    if (const json_variant* drift = member(object, "drift")) {
        // The limits of the two scales mirror each other, 0.8 being 1 / 1.25, so a drift may
        // shrink or stretch by the same factor. As in the other groups, each member may be left
        // out.
        if (!drift->is_object() || !readNumber(*drift, "rightTurnDegrees", -10.0, 10.0, c.rightTurnDegrees, why) ||
            !readNumber(*drift, "rightFocalScale", 0.8, 1.25, c.rightFocalScale, why) ||
            !readNumber(*drift, "baselineScale", 0.8, 1.25, c.baselineScale, why) ||
            !readNumber(*drift, "laserShift", -20.0, 20.0, c.laserShift, why)) {
            why = why.empty() ? "\"drift\" is not an object" : why;
            return false;
        }
    }
    // Set last, so the mode is on only when every check above has passed.
    c.enabled = true;
    return true;
}

// Sets or keeps a default before each optional member is read, then checks the outcome. The first
// failure ends the reading, so why names one problem at a time.
bool parseObject(const json_variant& root, const std::string& baseFolder, DeviceDescription& d, std::string& why)
{
    // Comes first because the hand file of the calibration is confined to this folder.
    d.baseFolder = baseFolder;
    if (!root.is_object()) {
        why = "the description is not a JSON object";
        return false;
    }
    // A missing serial also fails here, as the form check does not allow an empty text.
    if (!readText(root, "serial", d.serial, why) || !isFieldText(d.serial, false)) {
        why = why.empty() ? "\"serial\" must be 1 to 31 printable characters without blanks" : why;
        return false;
    }
    // The default name follows from the serial and is replaced below if the description has a
    // "name". The fixed text serves for serials that yield no model name.
    d.name = util::modelNameFromSerial(d.serial);
    if (d.name.empty()) {
        d.name = "Simulated scanner";
    }
    d.firmware = "v1.0.0.20240101";
    d.algorithm = "v1.0.0";
    if (!readText(root, "name", d.name, why) || !readText(root, "firmware", d.firmware, why) ||
        !readText(root, "algorithm", d.algorithm, why) || !readText(root, "address", d.address, why) ||
        !readText(root, "accessKey", d.accessKey, why) || !readBool(root, "online", d.online, why) ||
        !readBool(root, "recoveryMode", d.recoveryMode, why) || !readBool(root, "fpgaStuck", d.fpgaStuck, why)) {
        return false;
    }
    // The name may hold blanks and other characters, so only its length in bytes is checked; 31
    // bytes and the closing zero fill a 32-byte field. The algorithm version may be empty, the
    // firmware version may not.
    if (d.name.size() > 31 || !isFieldText(d.firmware, false) || !isFieldText(d.algorithm, true)) {
        why = "\"name\", \"firmware\" or \"algorithm\" does not fit 31 characters";
        return false;
    }
    // An empty address is accepted and stands for a device without network, as in CameraInfo.
    if (!d.address.empty() && !isIpv4Address(d.address)) {
        why = "\"address\" is not an IPv4 address";
        return false;
    }
    std::string usb = "3.0";
    if (!readText(root, "usb", usb, why)) {
        return false;
    }
    if (usb != "3.0" && usb != "2.0") {
        why = "\"usb\" is neither \"3.0\" nor \"2.0\"";
        return false;
    }
    d.usb3 = usb == "3.0";
    // Runs without an "accessKey" in the text too, so the value d started with has to have this
    // form as well.
    if (!isAccessKeyForm(d.accessKey)) {
        why = "\"accessKey\" must be 16 lower-case hexadecimal characters";
        return false;
    }

    const json_variant* streams = member(root, "streams");
    if (!streams || !streams->is_object()) {
        why = "\"streams\" is missing or not an object";
        return false;
    }
    if (const json_variant* depth = member(*streams, "depth")) {
        if (!readStreams(*depth, false, d.depthStreams, why)) {
            return false;
        }
    }
    if (const json_variant* colour = member(*streams, "colour")) {
        if (!readStreams(*colour, true, d.colourStreams, why)) {
            return false;
        }
    }
    // Infrared and point streams count here, since readStreams puts them in the same list. A
    // description with colour streams alone is refused.
    if (d.depthStreams.empty()) {
        why = "the device offers no depth stream";
        return false;
    }

    if (!readNumber(root, "depthScale", 0.001, 10.0, d.depthScale, why) ||
        !readNumber(root, "depthNoise", 0.0, 10.0, d.depthNoise, why)) {
        return false;
    }
    if (!readRange(root, "depthRange", d.depthMin, d.depthMax, why) ||
        !readBool(root, "digitalZoom", d.digitalZoom, why)) {
        return false;
    }
    if (const json_variant* nearCamera = member(root, "nearCamera")) {
        // "range" and "switchMs" can each be given without the other; what is left out keeps its
        // default.
        if (!nearCamera->is_object() || !readRange(*nearCamera, "range", d.nearDepthMin, d.nearDepthMax, why) ||
            !readInt(*nearCamera, "switchMs", 0, 60000, d.farNearSwitchMs, why)) {
            why = why.empty() ? "\"nearCamera\" is not an object" : why;
            return false;
        }
    }

    if (const json_variant* gyro = member(root, "gyro")) {
        if (!gyro->is_object() || !readBool(*gyro, "present", d.gyro, why) ||
            !readInt(*gyro, "version", 0, 32767, d.gyroVersion, why)) {
            why = why.empty() ? "\"gyro\" is not an object" : why;
            return false;
        }
    }
    if (const json_variant* list = member(root, "unsupportedExtensions")) {
        if (!list->is_array()) {
            why = "\"unsupportedExtensions\" is not an array";
            return false;
        }
        for (const json_variant& n : *list) {
            // Only the type is checked: a number that no extension uses is taken as well.
            if (!n.is_integer()) {
                why = "\"unsupportedExtensions\" holds a value that is no whole number";
                return false;
            }
            d.unsupportedExtensions.insert(n.get_integer());
        }
    }
    if (!readText(root, "wifiRegion", d.wifiRegion, why) || !readText(root, "wifiRegions", d.wifiRegions, why)) {
        return false;
    }

    std::string gainMap;
    if (!readText(root, "brightnessGainMap", gainMap, why)) {
        return false;
    }
    // As with the mesh, an empty text leaves the path unset instead of naming the folder.
    if (!gainMap.empty()) {
        d.brightnessGainMapPath = resolve(baseFolder, gainMap);
    }

    if (const json_variant* timing = member(root, "timing")) {
        // The limits are ten minutes for the restart and the IMU calibration and one hour for the
        // upgrade.
        if (!timing->is_object() || !readInt(*timing, "restartMs", 0, 600000, d.restartMs, why) ||
            !readInt(*timing, "imuCalibrationMs", 0, 600000, d.imuCalibrationMs, why) ||
            !readInt(*timing, "upgradeMs", 0, 3600000, d.upgradeMs, why)) {
            why = why.empty() ? "\"timing\" is not an object" : why;
            return false;
        }
    }

    if (const json_variant* scene = member(root, "scene")) {
        if (!readScene(*scene, baseFolder, d.scene, why)) {
            return false;
        }
    }
    // Stays behind the serial and the streams, because readCalibration takes the model code from
    // the one and looks for its size among the others.
    if (const json_variant* calibration = member(root, "calibration")) {
        if (!readCalibration(*calibration, d, why)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Takes the 14th to 16th characters: "ABCDEFGHIJKLM0L1" gives "0L1". A shorter serial gives an
// empty code, which matches no model and keeps substr from throwing.
std::string DeviceDescription::modelCode() const
{
    return serial.size() >= 16 ? serial.substr(13, 3) : std::string();
}

bool DeviceDescription::parse(const std::string& text, const std::string& baseFolder, DeviceDescription& out,
                              std::string& why)
{
    // Clearing is more than tidiness: the checks further in take an empty why as the sign that no
    // helper has given a reason yet.
    why.clear();
    DeviceDescription d;
    try {
        const json_variant root = json_variant::from_text(text);
        // Inside the try as well, so a throw while members are being read is reported like one
        // from the JSON reader.
        if (!parseObject(root, baseFolder, d, why)) {
            return false;
        }
    } catch (const std::exception& e) {
        why = std::string("the description does not read: ") + e.what();
        return false;
    }
    out = std::move(d);
    return true;
}

// Upper-case digits are refused, and so is an empty key.
bool isAccessKeyForm(const std::string& key)
{
    if (key.size() != 16) {
        return false;
    }
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Accepts four decimal groups with single dots between them and nothing before or after. Each turn
// of the loop takes one group and then either ends with the text or steps over a dot.
bool isIpv4Address(const std::string& text)
{
    int groups = 0;
    std::size_t i = 0;
    while (true) {
        // Every group has to begin with a digit. This refuses an empty text, two dots in a row as
        // in "1..2.3", and a dot at the end.
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return false;
        }
        const std::size_t start = i;
        int value = 0;
        // Stops after four digits, so value stays at or below 9999 and cannot overflow; the fourth
        // digit only serves to show that the group is too long.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        // A lone "0" passes but "01" does not, because some address readers take a leading zero as
        // octal. "256" fails by its value, "1234" by its length.
        if (i - start > 3 || value > 255 || (i - start > 1 && text[start] == '0')) {
            return false;
        }
        ++groups;
        if (i == text.size()) {
            break;
        }
        // A dot after the fourth group would open a fifth.
        if (text[i] != '.' || groups == 4) {
            return false;
        }
        ++i;
    }
    // Text such as "10.0.1" ends the loop cleanly with three groups and is refused here.
    return groups == 4;
}

} // namespace detail
} // namespace kx

/*
 * Turns JSON descriptions into simulated devices. loadFolder() collects the description files in
 * name order and hands each text to parse(), which fills a local object member by member, starting
 * from the struct's defaults, and passes it out only when everything was accepted. Refusals travel
 * as a false return with the reason in why, which loadFolder() logs before going on with the next
 * file.
 */
#include "SimulatedCompanion.h"

#include "LogRecord.h"
#include "MtpRules.h"
#include "json_members.h"
#include "jsonxx.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace mtp {
namespace {

using jsonxx::json_variant;

using jsonxx::member;
using jsonxx::readNumber;
using jsonxx::readText;

// Reads a non-negative whole number through a double. The upper bound equals 2^53, up to which a
// double holds each whole number exactly, so the final cast loses nothing; 1.5 is refused by the
// floor test. out changes only on success.
bool readCount(const json_variant& object, const char* name, std::uint64_t& out, std::string& why)
{
    double value = static_cast<double>(out);
    if (!readNumber(object, name, 0, 9007199254740992.0, value, why)) {
        return false;
    }
    if (value != std::floor(value)) {
        why = std::string("\"") + name + "\" is not a whole number";
        return false;
    }
    out = static_cast<std::uint64_t>(value);
    return true;
}

std::string resolve(const std::string& baseFolder, const std::string& path)
{
    const fs::path p = fs::u8path(path);
    // An absolute path stands by itself, a relative one is joined to baseFolder. Normalising works
    // on the text alone, so the target need not exist: "a/../dev" under "/sim" becomes "/sim/dev".
    return (p.is_absolute() ? p : fs::u8path(baseFolder) / p).lexically_normal().u8string();
}

// Writes into d as it goes, so entries read before a bad one stay there after a false return.
// parse() passes its local object, which it then drops.
bool parseFaults(const json_variant& faults, SimulatedCompanion& d, std::string& why)
{
    if (!faults.is_object()) {
        why = "\"faults\" is not an object";
        return false;
    }
    if (!readCount(faults, "unplugAfterBytes", d.unplugAfterBytes, why)) {
        return false;
    }
    if (const json_variant* errors = member(faults, "readError")) {
        if (!errors->is_array()) {
            why = "\"readError\" is not a list";
            return false;
        }
        for (const json_variant& e : errors->get_array()) {
            SimulatedCompanion::ReadError error;
            if (!e.is_object() || !readText(e, "path", error.path, why) ||
                !readCount(e, "afterBytes", error.afterBytes, why) || error.path.empty()) {
                // A reader that failed has already given its reason; an empty why means that the
                // entry is no object or has no path. This works because parse() clears why at the
                // start.
                why = why.empty() ? "a \"readError\" entry needs a \"path\"" : why;
                return false;
            }
            d.readErrors.push_back(error);
        }
    }
    if (const json_variant* names = member(faults, "oddNames")) {
        if (!names->is_array()) {
            why = "\"oddNames\" is not a list";
            return false;
        }
        for (const json_variant& e : names->get_array()) {
            SimulatedCompanion::OddName odd;
            // Set before reading, so an entry that gives no folder is listed at the top of the
            // storage.
            odd.folder = "/";
            if (!e.is_object() || !readText(e, "folder", odd.folder, why) || !readText(e, "name", odd.name, why) ||
                !readText(e, "text", odd.text, why) || !readText(e, "date", odd.date, why)) {
                why = why.empty() ? "an \"oddNames\" entry is not an object" : why;
                return false;
            }
            if (const json_variant* isFolder = member(e, "isFolder")) {
                if (!isFolder->is_boolean()) {
                    why = "\"isFolder\" is not true or false";
                    return false;
                }
                odd.isFolder = isFolder->get_boolean();
            }
            // An empty name in ObjectInfo stands for an unreadable object, so an entry without a
            // name could never be shown.
            if (odd.name.empty()) {
                why = "an \"oddNames\" entry needs a \"name\"";
                return false;
            }
            d.oddNames.push_back(odd);
        }
    }
    return true;
}

} // namespace

bool SimulatedCompanion::parse(const std::string& text, const std::string& baseFolder, const std::string& stem,
                               SimulatedCompanion& out, std::string& why)
{
    why.clear();
    SimulatedCompanion d;
    try {
        const json_variant root = json_variant::from_text(text);
        if (!root.is_object()) {
            why = "the description is not an object";
            return false;
        }
        // Both defaults come from the description's own file name: dev1.json uses the folder dev1
        // and the marker dev1.plugged, taken from baseFolder.
        std::string content = stem;
        std::string marker = stem + ".plugged";
        double battery = d.battery;
        if (!readText(root, "name", d.name, why) || !readText(root, "model", d.model, why) ||
            !readText(root, "subType", d.subType, why) || !readText(root, "serial", d.serial, why) ||
            !readText(root, "content", content, why) || !readText(root, "plugMarker", marker, why) ||
            !readNumber(root, "battery", 0, 100, battery, why) ||
            !readNumber(root, "readBytesPerSecond", 0, 1e12, d.readBytesPerSecond, why)) {
            return false;
        }
        d.battery = static_cast<int>(battery);
        // Exactly three characters are needed, because the code has to match positions 13 to 15 of
        // the serial.
        if (d.subType.size() != 3) {
            why = "\"subType\" is not a model code of three characters";
            return false;
        }
        if (d.serial.empty()) {
            // The fixed part is 13 characters long, which puts subType at index 13, where the
            // check below looks in a given serial.
            d.serial = "QSIM000000001" + d.subType;
        } else {
            // Positions count in the bare serial, so the USB prefix goes first. A subType written
            // in the description must agree with the serial; one that is merely the default is
            // replaced by the serial's characters, or by an empty text when the serial has fewer
            // than 16.
            const std::string plain = serialFromUsbProperty(d.serial);
            if (plain.size() < 16 || plain.compare(13, 3, d.subType) != 0) {
                if (member(root, "subType")) {
                    why = "characters 13-15 of \"serial\" are not the \"subType\"";
                    return false;
                }
                d.subType = plain.size() >= 16 ? plain.substr(13, 3) : std::string();
            }
        }
        if (const json_variant* storage = member(root, "storage")) {
            if (!storage->is_object() || !readNumber(*storage, "totalGB", 0, 1e6, d.totalGB, why) ||
                !readNumber(*storage, "freeGB", 0, 1e6, d.freeGB, why)) {
                why = why.empty() ? "\"storage\" is not an object" : why;
                return false;
            }
            // Checked after both reads because either figure may be a default: a description with
            // only a totalGB of 16 is refused, as freeGB is still 32.
            if (d.freeGB > d.totalGB) {
                why = "\"freeGB\" is more than \"totalGB\"";
                return false;
            }
        }
        if (const json_variant* faults = member(root, "faults")) {
            if (!parseFaults(*faults, d, why)) {
                return false;
            }
        }
        d.content = resolve(baseFolder, content);
        d.plugMarker = resolve(baseFolder, marker);
    } catch (const std::exception& e) {
        // Malformed JSON surfaces as an exception and becomes an ordinary refusal, so one bad file
        // cannot stop loadFolder().
        why = std::string("the description does not read: ") + e.what();
        return false;
    }
    out = std::move(d);
    return true;
}

std::vector<SimulatedCompanion> SimulatedCompanion::loadFolder(const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code forms make a missing or unreadable folder end the loop with an empty list
    // instead of throwing.
    for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting gives the same device order on each run.
    std::sort(files.begin(), files.end());
    std::vector<SimulatedCompanion> result;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SimulatedCompanion d;
        std::string why;
        // The iterators read the stream's buffer directly and leave its state alone, so this
        // catches a file that did not open.
        if (!in.good() && !in.eof()) {
            why = "it cannot be read";
        } else if (parse(text, folder, file.stem().u8string(), d, why)) {
            // Set after parse(), which replaces the whole object on success.
            d.file = file.u8string();
            result.push_back(std::move(d));
            continue;
        }
        NL_WARN << "Simulated companion " << file.u8string() << " skipped: " << why;
    }
    return result;
}

} // namespace mtp

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mtp {

// A simulated companion device, read from a JSON description (see
// data/companions/README.md): its names, battery, storage figures, the
// local folder that stands for its storage, the marker file whose presence
// means "plugged in", a read pace and injected faults.
struct SimulatedCompanion
{
    struct ReadError
    {
        std::string path;            // device path of the file, "/Projects/Scan/Scan.nalo"
        std::uint64_t afterBytes = 0; // bytes delivered before the read fails
    };
    struct OddName
    {
        std::string folder;  // device folder that lists it ("/" for the storage)
        std::string name;    // the name as the device reports it, "/" and ".." included
        bool isFolder = false;
        std::string text;    // the object's data
        std::string date;    // raw device date; empty: none reported
    };

    std::string file;          // the description's path
    std::string name = "QUENDA"; // friendly name
    std::string model = "QUENDA";
    std::string subType = "1M1"; // model code: characters 13-15 of the serial
    std::string serial;         // as USB reports it; made from subType when not given
    int battery = 80;           // percent
    double totalGB = 64.0;
    double freeGB = 32.0;
    std::string content;        // absolute path of the storage folder
    std::string plugMarker;     // absolute path of the marker file
    double readBytesPerSecond = 0; // 0: as fast as the disk
    std::vector<ReadError> readErrors;
    std::uint64_t unplugAfterBytes = 0; // 0: never
    std::vector<OddName> oddNames;

    // Reads a description; relative paths are taken from baseFolder and
    // the marker defaults to <stem>.plugged there. False with why.
    static bool parse(const std::string& text, const std::string& baseFolder, const std::string& stem,
                      SimulatedCompanion& out, std::string& why);
    // Every readable *.json description of folder, by file name; the others
    // are logged and skipped.
    static std::vector<SimulatedCompanion> loadFolder(const std::string& folder);
};

} // namespace mtp

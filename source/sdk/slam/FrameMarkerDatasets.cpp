/*
 * Converts a marker set to and from its binary file image and moves that image to and from disk.
 * Export serialises with toBytes and writes the result in one call; Import loads the whole file
 * and leaves the format checks to fromBytes, which assigns the members only after the last check.
 * Values are copied in the machine's byte order, so the little-endian layout relies on a
 * little-endian host. A layout change has to reach toBytes, fromBytes and the size constants
 * together.
 */
#include "FrameMarkerDatasets.h"

#include "LogRecord.h"
#include "UtilFile.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace AS {

namespace {

const char kMagic[4] = {'N', 'M', 'K', 'F'};

// Appends sizeof(T) raw bytes, so the type decides the field width in the file; the header fields
// name it explicitly for that reason.
template <typename T>
void put(std::vector<std::uint8_t>& out, T value)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Copies instead of casting the pointer, because at need not be aligned for T. The caller has to
// make sure that sizeof(T) bytes are left.
template <typename T>
T get(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

void setError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
}

} // namespace

// Coordinates are compared bit by bit, so 0.0 and -0.0 differ while identical NaNs match; weight
// uses float comparison, where a NaN equals nothing.
bool FrameMarker::operator==(const FrameMarker& o) const
{
    return state == o.state && id == o.id && weight == o.weight && tag == o.tag &&
           std::memcmp(position, o.position, sizeof(position)) == 0 &&
           std::memcmp(normal, o.normal, sizeof(normal)) == 0;
}

std::vector<std::uint8_t> FrameMarkerDatasets::toBytes() const
{
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.reserve(kHeaderSize + kRecordSize * markers.size());
    put<std::uint32_t>(out, kFormatVersion);
    put<std::int32_t>(out, version);
    put<std::uint32_t>(out, kind);
    put<std::uint8_t>(out, flag ? 1 : 0);
    // Seven zeros after the flag at offset 16 put the count at offset 24.
    out.insert(out.end(), 7, 0);
    put<std::uint64_t>(out, markers.size());
    for (const FrameMarker& m : markers) {
        put(out, m.state);
        put(out, m.id);
        put(out, m.weight);
        put(out, m.tag);
        for (double v : m.position) {
            put(out, v);
        }
        for (double v : m.normal) {
            put(out, v);
        }
    }
    return out;
}

bool FrameMarkerDatasets::fromBytes(const std::vector<std::uint8_t>& bytes, std::string* error)
{
    if (bytes.size() < kHeaderSize) {
        setError(error, "marker file shorter than its header");
        return false;
    }
    const std::uint8_t* data = bytes.data();
    if (std::memcmp(data, kMagic, 4) != 0) {
        setError(error, "not a marker framework file");
        return false;
    }
    if (get<std::uint32_t>(data + 4) != kFormatVersion) {
        setError(error, "unknown marker file version");
        return false;
    }
    const std::uint8_t flagByte = data[16];
    if (flagByte > 1) {
        setError(error, "corrupt marker file header");
        return false;
    }
    const std::uint64_t count = get<std::uint64_t>(data + 24);
    const std::uint64_t payload = bytes.size() - kHeaderSize;
    // The division comes first because count is read from the file and its product could wrap:
    // 2^58 records of 64 bytes give 0 in 64 bits and would match an empty payload. A 160-byte file
    // has a payload of 128, so only a count of 2 passes. This also bounds the allocation below by
    // the file's size.
    if (count > payload / kRecordSize || payload != count * kRecordSize) {
        setError(error, "marker file size does not match its record count");
        return false;
    }
    std::vector<FrameMarker> read(static_cast<std::size_t>(count));
    const std::uint8_t* at = data + kHeaderSize;
    for (FrameMarker& m : read) {
        m.state = get<std::uint32_t>(at);
        m.id = get<std::int32_t>(at + 4);
        m.weight = get<float>(at + 8);
        m.tag = get<std::uint32_t>(at + 12);
        for (int i = 0; i < 3; ++i) {
            m.position[i] = get<double>(at + 16 + 8 * i);
            m.normal[i] = get<double>(at + 40 + 8 * i);
            if (!std::isfinite(m.position[i]) || !std::isfinite(m.normal[i])) {
                setError(error, "marker file holds a non-finite coordinate");
                return false;
            }
        }
        at += kRecordSize;
    }
    version = get<std::int32_t>(data + 8);
    kind = get<std::uint32_t>(data + 12);
    flag = flagByte == 1;
    markers = std::move(read);
    return true;
}

bool FrameMarkerDatasets::Import(const std::string& path, std::string* error)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        setError(error, "cannot open '" + path + "'");
        NL_WARN << "Marker file '" << path << "' cannot be opened";
        return false;
    }
    // The extra parentheses keep this line from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        setError(error, "cannot read '" + path + "'");
        NL_WARN << "Marker file '" << path << "' cannot be read";
        return false;
    }
    // A local string takes the reason so that the log line has it even when the caller passed no
    // error.
    std::string why;
    if (!fromBytes(bytes, &why)) {
        NL_WARN << "Marker file '" << path << "' refused: " << why;
        setError(error, why);
        return false;
    }
    return true;
}

bool FrameMarkerDatasets::Export(const std::string& path, std::string* error) const
{
    // Replaced as a whole: a crash or a full disk leaves the old file.
    const std::vector<std::uint8_t> bytes = toBytes();
    if (!util::writeFileAtomic(path, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        setError(error, "cannot write '" + path + "'");
        NL_WARN << "Marker file '" << path << "' cannot be written";
        return false;
    }
    return true;
}

} // namespace AS

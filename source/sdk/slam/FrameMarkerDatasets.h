#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AS {

// A marker framework: the markers of a scan or of a global marker set, with
// the set's version, kind and flag, and its file form (".mkf").
//
// File layout (little-endian, no padding):
//   header, 32 bytes:
//     0  char[4] magic "NMKF"
//     4  u32     file format version (1)
//     8  i32     dataset version (the program writes 1)
//     12 u32     kind
//     16 u8      flag (0 or 1)
//     17 u8[7]   zero
//     24 u64     record count
//   then count records of 64 bytes:
//     0  u32     state
//     4  i32     id
//     8  f32     weight
//     12 u32     tag
//     16 f64[3]  position (mm)
//     40 f64[3]  normal
// The file holds exactly 32 + 64 * count bytes. Import refuses a wrong
// magic, an unknown format version, a flag other than 0 or 1, a size that
// does not match the count (truncated or trailing bytes) and non-finite
// coordinates.
struct FrameMarker
{
    std::uint32_t state = 0;
    std::int32_t id = -1;
    float weight = 1.0f;
    std::uint32_t tag = 0;
    double position[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 0.0};

    bool operator==(const FrameMarker& o) const;
};

class FrameMarkerDatasets
{
public:
    static constexpr std::uint32_t kFormatVersion = 1;
    static constexpr std::size_t kHeaderSize = 32;
    static constexpr std::size_t kRecordSize = 64;

    std::int32_t version = 1;
    std::uint32_t kind = 0;
    bool flag = false;
    std::vector<FrameMarker> markers;

    // Reads path into this set; false (this set unchanged, reason in error
    // when given) when the file cannot be read or is not a valid framework.
    bool Import(const std::string& path, std::string* error = nullptr);
    // Writes this set to path, replacing the file as a whole (a failed or
    // interrupted write leaves the old file); false when it cannot be
    // written.
    bool Export(const std::string& path, std::string* error = nullptr) const;

    // The file bytes of this set, and the set from file bytes (same checks
    // as Import).
    std::vector<std::uint8_t> toBytes() const;
    bool fromBytes(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);
};

} // namespace AS

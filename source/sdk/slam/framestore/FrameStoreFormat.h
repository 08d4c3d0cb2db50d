#pragma once

#include "StoredFrameInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// Encoding and decoding of the frame store's files (the layouts are
// described in FrameStore.h). Every decoder checks tags, versions, sizes,
// counts and the CRC-32 before it sizes anything from the bytes, so that
// a damaged file gives an error and never a crash or a huge allocation.
// Stateless; used by FrameStore only.
class FrameStoreFormat
{
public:
    FrameStoreFormat() = delete;

    // Kinds of stored frames.
    static constexpr std::uint8_t kKindDepth = 1;
    static constexpr std::uint8_t kKindPoints = 2;

    // Journal record types.
    static constexpr std::uint16_t kRecordFrame = 1;
    static constexpr std::uint16_t kRecordRemoveFrame = 2;
    static constexpr std::uint16_t kRecordRemoveFusion = 3;

    static constexpr std::uint32_t kJournalVersion = 1;
    static constexpr std::uint32_t kPointFileVersion = 1;
    static constexpr std::size_t kJournalHeaderSize = 8;
    static constexpr std::size_t kRecordFrameSize = 12;       // magic, type, reserved, length
    static constexpr std::size_t kRecordTrailerSize = 4;      // CRC-32
    static constexpr std::size_t kFrameFixedSize = 268;       // frame payload without markers
    static constexpr std::size_t kPointHeaderSize = 16;

    // Limits a file must keep.
    static constexpr int kMaxImageSide = 16384;
    static constexpr std::uint32_t kMaxPoints = 20u * 1000u * 1000u;
    static constexpr std::uint32_t kMaxMarkers = 100000;
    static constexpr std::uint64_t kMaxDataFileSize = std::uint64_t(1) << 31;
    static constexpr std::uint32_t kMaxRecordPayload = std::uint32_t(kFrameFixedSize + 32u * kMaxMarkers);
    static constexpr std::uint64_t kMaxJournalSize = std::uint64_t(1) << 30;

    // Everything the journal keeps about a stored frame.
    struct FrameRecord
    {
        StoredFrameInfo info;
        std::uint8_t kind = kKindDepth;
        // Depth frames: image width and height; point frames: point count
        // and 1.
        std::int32_t dataWidth = 0;
        std::int32_t dataHeight = 0;
        // Generation number in the data file's name, its size and CRC-32.
        std::uint64_t dataGen = 0;
        std::uint64_t dataSize = 0;
        std::uint32_t dataCrc = 0;
        // Colour image (depth frames only): present, size, file.
        bool hasColor = false;
        std::int32_t rgbWidth = 0;
        std::int32_t rgbHeight = 0;
        std::uint64_t rgbGen = 0;
        std::uint64_t rgbSize = 0;
        std::uint32_t rgbCrc = 0;
    };

    // One parsed journal record.
    struct JournalEntry
    {
        std::uint16_t type = 0;
        FrameRecord frame;          // kRecordFrame
        std::int32_t fusionId = 0;  // kRecordRemoveFrame, kRecordRemoveFusion
        std::int32_t frameId = 0;   // kRecordRemoveFrame
    };

    // Outcome of reading a journal.
    enum class JournalStatus
    {
        Ok,
        // The last record is incomplete or its checksum fails and nothing
        // follows it: an append cut short by a crash. The entries before it
        // are good; goodSize is where they end.
        TornTail,
        // A damaged header or a damaged record followed by more data.
        Corrupt
    };

    static std::uint32_t crc32(const void* data, std::size_t size);

    static std::vector<std::uint8_t> journalHeader();
    static void appendFrameRecord(const FrameRecord& record, std::vector<std::uint8_t>& out);
    static void appendRemoveFrame(std::int32_t fusionId, std::int32_t frameId, std::vector<std::uint8_t>& out);
    static void appendRemoveFusion(std::int32_t fusionId, std::vector<std::uint8_t>& out);

    // Parses a whole journal. entries gets every good record in file order;
    // goodSize the length of the good prefix; error the reason for
    // TornTail and Corrupt.
    static JournalStatus parseJournal(const std::vector<std::uint8_t>& bytes, std::vector<JournalEntry>& entries,
                                      std::size_t& goodSize, std::string& error);

    // Point file of a point frame (points, their normals and colours when
    // the cloud has them; any grid is dropped).
    static std::vector<std::uint8_t> encodePoints(const DIZ::PointCloud& cloud);
    // False with the reason for a bad tag, version, size, count or CRC.
    static bool decodePoints(const std::vector<std::uint8_t>& bytes, DIZ::PointCloud& cloud, std::string& error);

    // Whether a record's values are within the limits above.
    static bool checkRecord(const FrameRecord& record, std::string& error);
};

} // namespace SLAM
} // namespace AS

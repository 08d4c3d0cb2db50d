/*
 * Turns frame records, removals and point clouds into checksummed byte buffers and back; it opens
 * no files itself. For writing, the append functions hand a payload lambda to appendRecord, which
 * frames it and adds the CRC-32; a journal is journalHeader() followed by such records. For
 * reading, parseJournal walks the records in order, checks frame and checksum, and passes frame
 * payloads to parseFramePayload, which ends in checkRecord. encodePoints and decodePoints do the
 * same for a single cloud, without record frames. Nothing is kept between calls, so both sides
 * agree only through the constants and the field order, which have to change together.
 */
#include "FrameStoreFormat.h"

#include "PointCloud.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <type_traits>

// ByteWriter and ByteReader copy values in the byte order of the machine and swap nothing, so a
// big-endian build would write files that other machines misread.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the frame store files are little-endian");

namespace AS {
namespace SLAM {

namespace {

// The tags are four characters without a terminating zero, so they are written and compared with
// an explicit length of 4 and must not be passed to string functions.
constexpr char kJournalTag[4] = {'N', 'S', 'F', 'J'};
constexpr char kRecordTag[4] = {'N', 'S', 'F', 'R'};
constexpr char kPointTag[4] = {'N', 'S', 'P', 'T'};
// Bits of the flags word in the point file header: 3 means normals and colours, 0 means
// coordinates only. decodePoints refuses other bits, so a new one needs a change there too.
constexpr std::uint32_t kPointHasNormals = 1u;
constexpr std::uint32_t kPointHasColors = 2u;

// Appends values to the end of a vector it does not own. The vector may already hold earlier data,
// and any append may move its memory, so positions are kept as offsets and not as pointers.
class ByteWriter
{
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

    template <typename T>
    void put(T value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        const std::size_t at = m_out.size();
        m_out.resize(at + sizeof(T));
        std::memcpy(m_out.data() + at, &value, sizeof(T));
    }
    void putBytes(const void* data, std::size_t size)
    {
        const std::size_t at = m_out.size();
        m_out.resize(at + size);
        // The source pointer of an empty list may be null, which memcpy must not be given even for
        // zero bytes.
        if (size > 0)
            std::memcpy(m_out.data() + at, data, size);
    }
    std::size_t size() const { return m_out.size(); }
    std::uint8_t* at(std::size_t offset) { return m_out.data() + offset; }

private:
    std::vector<std::uint8_t>& m_out;
};

// Reads values one after another from memory it does not own. A read past the end returns zero,
// leaves the position alone and clears ok() for good, so a caller can read a long run of fields
// and test ok() once afterwards. The position never exceeds the size, which keeps remaining() from
// wrapping around.
class ByteReader
{
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    template <typename T>
    T get()
    {
        T value{};
        if (m_pos + sizeof(T) > m_size) {
            m_ok = false;
            return value;
        }
        // memcpy, because a field can start at an address that is not aligned for its type.
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    std::size_t remaining() const { return m_size - m_pos; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Writes the record frame around a payload produced by fill.
template <typename Fill>
void appendRecord(std::uint16_t type, std::vector<std::uint8_t>& out, Fill fill)
{
    // Kept as an offset, since out may already hold other records and fill can make it reallocate.
    const std::size_t start = out.size();
    ByteWriter w(out);
    w.putBytes(kRecordTag, 4);
    w.put<std::uint16_t>(type);
    w.put<std::uint16_t>(0);
    w.put<std::uint32_t>(0); // length, patched below
    const std::size_t payloadStart = out.size();
    fill(w);
    const std::uint32_t length = static_cast<std::uint32_t>(out.size() - payloadStart);
    // The length sits at byte 8 of the record, after the tag (4), the type (2) and the reserved
    // field (2). It is known only once fill has run, and must be patched before the checksum,
    // which covers it.
    std::memcpy(out.data() + start + 8, &length, 4);
    // The checksum runs from the type to the end of the payload and leaves out the tag. A frame
    // removal has 8 payload bytes: the CRC covers 8 + 8 = 16 bytes, and the whole record takes 12
    // + 8 + 4 = 24.
    const std::uint32_t crc = FrameStoreFormat::crc32(out.data() + start + 4, out.size() - start - 4);
    w.put<std::uint32_t>(crc);
}

// A single NaN or infinity in the pose or the time stamp refuses the frame. The depth scale is
// left to checkRecord, which tests it for depth frames only.
bool finiteInfo(const StoredFrameInfo& info)
{
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(info.pose.GetValues()[i]))
            return false;
    }
    return std::isfinite(info.timestamp);
}

// Reads the fields in exactly the order in which appendFrameRecord writes them. A field added,
// removed or moved has to change in both places, along with kFrameFixedSize when the size changes.
// On false, rec may be partly filled and error holds the reason.
bool parseFramePayload(ByteReader& r, std::uint32_t length, FrameStoreFormat::FrameRecord& rec, std::string& error)
{
    if (length < FrameStoreFormat::kFrameFixedSize) {
        error = "frame record too short";
        return false;
    }
    StoredFrameInfo& info = rec.info;
    info.fusionId = r.get<std::int32_t>();
    info.frameId = r.get<std::int32_t>();
    info.cameraIndex = r.get<std::int32_t>();
    rec.kind = r.get<std::uint8_t>();
    info.state = r.get<std::uint8_t>();
    info.flag = r.get<std::uint8_t>();
    info.mark = r.get<std::uint8_t>();
    // Any byte other than 0 reads as true; the writer stores 1. hasColor below is treated the same
    // way.
    info.keyFrame = r.get<std::uint8_t>() != 0;
    info.extra.reserved0 = r.get<std::uint8_t>();
    info.extra.clipPlaneOn = r.get<std::uint8_t>();
    rec.hasColor = r.get<std::uint8_t>() != 0;
    info.timestamp = r.get<double>();
    // The sixteen values come in the order of GetValues() on the writing side, and InitArray takes
    // them as they are.
    double pose[16];
    for (double& v : pose)
        v = r.get<double>();
    info.pose.InitArray(pose);
    info.depthScale = r.get<float>();
    info.extra.sensorRotate = r.get<std::int32_t>();
    info.extra.strideU = r.get<std::int32_t>();
    info.extra.strideV = r.get<std::int32_t>();
    info.extra.depthFar = r.get<float>();
    info.extra.depthNear = r.get<float>();
    info.extra.clipDistance = r.get<float>();
    info.extra.reservedCos = r.get<float>();
    info.extra.reservedRatio = r.get<float>();
    for (float& v : info.extra.clipPlane)
        v = r.get<float>();
    rec.dataWidth = r.get<std::int32_t>();
    rec.dataHeight = r.get<std::int32_t>();
    rec.dataGen = r.get<std::uint64_t>();
    rec.dataSize = r.get<std::uint64_t>();
    rec.dataCrc = r.get<std::uint32_t>();
    rec.rgbWidth = r.get<std::int32_t>();
    rec.rgbHeight = r.get<std::int32_t>();
    // In the file the colour CRC comes before the generation and the size, unlike the order of the
    // members in FrameRecord.
    rec.rgbCrc = r.get<std::uint32_t>();
    rec.rgbGen = r.get<std::uint64_t>();
    rec.rgbSize = r.get<std::uint64_t>();
    const std::uint32_t markers = r.get<std::uint32_t>();
    // The length was already compared with kFrameFixedSize, so this trips only if the reads above
    // take more bytes than that constant says.
    if (!r.ok()) {
        error = "frame record too short";
        return false;
    }
    // The count is bounded and matched with the payload length before the list is sized from it.
    // Three markers of eight floats need exactly 268 + 3 x 32 = 364 bytes; one byte more or less
    // is refused.
    if (markers > FrameStoreFormat::kMaxMarkers ||
        length != FrameStoreFormat::kFrameFixedSize + std::size_t(markers) * sizeof(MarkerPoint)) {
        error = "frame record length does not match its marker count";
        return false;
    }
    info.markers.resize(markers);
    // The writer stores each marker as its raw memory, so this order must be the order of the
    // members in MarkerPoint, with no padding between them.
    for (MarkerPoint& m : info.markers) {
        m.x = r.get<float>();
        m.y = r.get<float>();
        m.z = r.get<float>();
        m.nx = r.get<float>();
        m.ny = r.get<float>();
        m.nz = r.get<float>();
        m.attribute0 = r.get<float>();
        m.attribute1 = r.get<float>();
    }
    if (!r.ok()) {
        error = "frame record too short";
        return false;
    }
    // The checksum shows only that the bytes are the ones written; whether the values are within
    // the limits is tested here.
    return FrameStoreFormat::checkRecord(rec, error);
}

} // namespace

// Runs zlib's CRC-32 over the data; the leading :: picks zlib's function and not this one. zlib
// takes the length as uInt, which can be narrower than size_t, so the data goes in pieces of at
// most 1 GiB: 2.5 GiB gives steps of 1, 1 and 0.5. Empty data gives the start value 0.
std::uint32_t FrameStoreFormat::crc32(const void* data, std::size_t size)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// The eight bytes a journal begins with, tag and version. They carry no checksum; parseJournal
// compares both parts directly.
std::vector<std::uint8_t> FrameStoreFormat::journalHeader()
{
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    w.putBytes(kJournalTag, 4);
    w.put<std::uint32_t>(kJournalVersion);
    return out;
}

// Appends one frame record to out and keeps what is there. The values are written unchecked, so
// rec has to satisfy checkRecord beforehand: parseJournal applies the same test and reports a
// refused record as Corrupt.
void FrameStoreFormat::appendFrameRecord(const FrameRecord& rec, std::vector<std::uint8_t>& out)
{
    appendRecord(kRecordFrame, out, [&rec](ByteWriter& w) {
        const StoredFrameInfo& info = rec.info;
        w.put<std::int32_t>(info.fusionId);
        w.put<std::int32_t>(info.frameId);
        w.put<std::int32_t>(info.cameraIndex);
        w.put<std::uint8_t>(rec.kind);
        w.put<std::uint8_t>(info.state);
        w.put<std::uint8_t>(info.flag);
        w.put<std::uint8_t>(info.mark);
        w.put<std::uint8_t>(info.keyFrame ? 1 : 0);
        w.put<std::uint8_t>(info.extra.reserved0);
        w.put<std::uint8_t>(info.extra.clipPlaneOn);
        w.put<std::uint8_t>(rec.hasColor ? 1 : 0);
        w.put<double>(info.timestamp);
        for (int i = 0; i < 16; ++i)
            w.put<double>(info.pose.GetValues()[i]);
        w.put<float>(info.depthScale);
        w.put<std::int32_t>(info.extra.sensorRotate);
        w.put<std::int32_t>(info.extra.strideU);
        w.put<std::int32_t>(info.extra.strideV);
        w.put<float>(info.extra.depthFar);
        w.put<float>(info.extra.depthNear);
        w.put<float>(info.extra.clipDistance);
        w.put<float>(info.extra.reservedCos);
        w.put<float>(info.extra.reservedRatio);
        for (float v : info.extra.clipPlane)
            w.put<float>(v);
        w.put<std::int32_t>(rec.dataWidth);
        w.put<std::int32_t>(rec.dataHeight);
        w.put<std::uint64_t>(rec.dataGen);
        w.put<std::uint64_t>(rec.dataSize);
        w.put<std::uint32_t>(rec.dataCrc);
        w.put<std::int32_t>(rec.rgbWidth);
        w.put<std::int32_t>(rec.rgbHeight);
        w.put<std::uint32_t>(rec.rgbCrc);
        w.put<std::uint64_t>(rec.rgbGen);
        w.put<std::uint64_t>(rec.rgbSize);
        w.put<std::uint32_t>(static_cast<std::uint32_t>(info.markers.size()));
        // Each marker must add exactly sizeof(MarkerPoint) bytes, because the reader derives the
        // expected payload length from the count.
        for (const MarkerPoint& m : info.markers)
            w.putBytes(&m, sizeof(MarkerPoint));
    });
}

// The record only notes the removal. parseJournal lists it in file order and does not drop earlier
// entries, so whoever replays the entries has to apply it.
void FrameStoreFormat::appendRemoveFrame(std::int32_t fusionId, std::int32_t frameId, std::vector<std::uint8_t>& out)
{
    appendRecord(kRecordRemoveFrame, out, [&](ByteWriter& w) {
        w.put<std::int32_t>(fusionId);
        w.put<std::int32_t>(frameId);
    });
}

// The payload is the fusion id alone, 4 bytes, which parseJournal checks exactly.
void FrameStoreFormat::appendRemoveFusion(std::int32_t fusionId, std::vector<std::uint8_t>& out)
{
    appendRecord(kRecordRemoveFusion, out, [&](ByteWriter& w) { w.put<std::int32_t>(fusionId); });
}

// Walks the journal from the header on and stops at the first record that does not hold. The
// entries found until then stay in entries, also for TornTail and Corrupt.
FrameStoreFormat::JournalStatus FrameStoreFormat::parseJournal(const std::vector<std::uint8_t>& bytes,
                                                               std::vector<JournalEntry>& entries,
                                                               std::size_t& goodSize, std::string& error)
{
    entries.clear();
    goodSize = 0;
    // A file shorter than the header, an empty one included, is Corrupt and not TornTail, and
    // goodSize stays 0.
    if (bytes.size() < kJournalHeaderSize || std::memcmp(bytes.data(), kJournalTag, 4) != 0) {
        error = "not a frame journal (bad header)";
        return JournalStatus::Corrupt;
    }
    std::uint32_t version = 0;
    std::memcpy(&version, bytes.data() + 4, 4);
    if (version != kJournalVersion) {
        error = "unsupported frame journal version " + std::to_string(version);
        return JournalStatus::Corrupt;
    }
    std::size_t pos = kJournalHeaderSize;
    goodSize = pos;
    while (pos < bytes.size()) {
        const std::size_t left = bytes.size() - pos;
        // A record whose frame or declared body runs past the end of the
        // file is an append that a crash cut short.
        if (left < kRecordFrameSize) {
            // Fewer than 12 bytes are left, too few for tag, type and length, so they count as
            // torn whatever they contain.
            error = "incomplete record at the end of the journal";
            return JournalStatus::TornTail;
        }
        const std::uint8_t* rec = bytes.data() + pos;
        std::uint16_t type = 0;
        std::uint32_t length = 0;
        std::memcpy(&type, rec + 4, 2);
        std::memcpy(&length, rec + 8, 4);
        const bool tagOk = std::memcmp(rec, kRecordTag, 4) == 0;
        if (!tagOk) {
            // A crash can leave the file extended by zeros past the last
            // complete append.
            bool zeros = true;
            // Looks at the whole rest of the file and stops at the first byte that is not zero.
            // One such byte makes the journal Corrupt.
            for (std::size_t i = pos; i < bytes.size() && zeros; ++i)
                zeros = bytes[i] == 0;
            error = "damaged journal record at byte " + std::to_string(pos);
            return zeros ? JournalStatus::TornTail : JournalStatus::Corrupt;
        }
        // Tested before the length is used, so that an absurd length counts as damage and is not
        // mistaken for a record that runs past the end. The largest accepted payload is 268 + 32 x
        // 100000 = 3200268 bytes.
        if (length > kMaxRecordPayload) {
            error = "damaged journal record at byte " + std::to_string(pos);
            return JournalStatus::Corrupt;
        }
        const std::size_t total = kRecordFrameSize + std::size_t(length) + kRecordTrailerSize;
        if (total > left) {
            error = "incomplete record at the end of the journal";
            return JournalStatus::TornTail;
        }
        std::uint32_t crc = 0;
        std::memcpy(&crc, rec + kRecordFrameSize + length, 4);
        // Covers the same bytes as in appendRecord: the last 8 of the 12 frame bytes, then the
        // payload.
        if (crc != crc32(rec + 4, kRecordFrameSize - 4 + length)) {
            error = "journal record with a wrong checksum at byte " + std::to_string(pos);
            // With a wrong checksum the position decides: a record that ends exactly at the end of
            // the file is taken as a half-written append, one with data behind it as damage.
            return pos + total == bytes.size() ? JournalStatus::TornTail : JournalStatus::Corrupt;
        }
        // The reader sees this payload only, so a field can never be read from the checksum or the
        // next record.
        ByteReader r(rec + kRecordFrameSize, length);
        JournalEntry entry;
        entry.type = type;
        bool ok = true;
        switch (type) {
        case kRecordFrame:
            ok = parseFramePayload(r, length, entry.frame, error);
            break;
        case kRecordRemoveFrame:
            entry.fusionId = r.get<std::int32_t>();
            entry.frameId = r.get<std::int32_t>();
            // A short payload clears ok(), a longer one fails the length test, so only exactly two
            // ids pass.
            ok = r.ok() && length == 8;
            break;
        case kRecordRemoveFusion:
            entry.fusionId = r.get<std::int32_t>();
            ok = r.ok() && length == 4;
            break;
        default:
            // An unknown type with a correct checksum is Corrupt even as the last record, since it
            // was written completely.
            ok = false;
            error = "unknown journal record type " + std::to_string(type);
            break;
        }
        if (!ok) {
            if (error.empty())
                error = "malformed journal record";
            error += " (byte " + std::to_string(pos) + ")";
            return JournalStatus::Corrupt;
        }
        entries.push_back(std::move(entry));
        pos += total;
        // Moved on only after the entry is stored, so goodSize always ends on a record boundary.
        goodSize = pos;
    }
    return JournalStatus::Ok;
}

// Stops at the first value out of range and names it in error. parseFramePayload calls it for
// records read back.
bool FrameStoreFormat::checkRecord(const FrameRecord& rec, std::string& error)
{
    if (!finiteInfo(rec.info)) {
        error = "frame pose or time stamp not finite";
        return false;
    }
    if (rec.dataSize == 0 || rec.dataSize > kMaxDataFileSize) {
        error = "frame data size out of range";
        return false;
    }
    if (rec.kind == kKindDepth) {
        if (rec.dataWidth < 1 || rec.dataHeight < 1 || rec.dataWidth > kMaxImageSide ||
            rec.dataHeight > kMaxImageSide) {
            error = "depth image size out of range";
            return false;
        }
        // The negated comparison catches NaN as well as zero and negative values; isfinite then
        // catches infinity.
        if (!(rec.info.depthScale > 0.0f) || !std::isfinite(rec.info.depthScale)) {
            error = "depth scale not positive";
            return false;
        }
    } else if (rec.kind == kKindPoints) {
        // For points, dataWidth is the point count. The sign is tested first because a negative
        // count would turn into a huge one in the unsigned cast. Zero points are accepted, a
        // colour image is not.
        if (rec.dataWidth < 0 || std::uint32_t(rec.dataWidth) > kMaxPoints || rec.dataHeight != 1 || rec.hasColor) {
            error = "point frame size out of range";
            return false;
        }
    } else {
        error = "unknown frame kind " + std::to_string(int(rec.kind));
        return false;
    }
    // The colour fields count only when hasColor is set; otherwise they may hold anything.
    if (rec.hasColor && (rec.rgbWidth < 1 || rec.rgbHeight < 1 || rec.rgbWidth > kMaxImageSide ||
                         rec.rgbHeight > kMaxImageSide || rec.rgbSize == 0 || rec.rgbSize > kMaxDataFileSize)) {
        error = "colour image size out of range";
        return false;
    }
    if (rec.info.markers.size() > kMaxMarkers) {
        error = "too many markers";
        return false;
    }
    return true;
}

// Writes a 16-byte header, then all x, all y and all z, then the normals in the same manner, then
// four bytes of colour per point, then the CRC-32 of everything before it.
std::vector<std::uint8_t> FrameStoreFormat::encodePoints(const DIZ::PointCloud& cloud)
{
    const std::uint32_t n = static_cast<std::uint32_t>(cloud.GetPointCount());
    const bool normals = cloud.HasNormal();
    const bool colors = cloud.HasColor();
    std::vector<std::uint8_t> out;
    // The exact final size, so that the vector does not grow in steps. 1000 points with normals
    // and colours take 16 + 1000 x 28 + 4 = 28020 bytes.
    out.reserve(kPointHeaderSize + std::size_t(n) * (12 + (normals ? 12 : 0) + (colors ? 4 : 0)) + 4);
    ByteWriter w(out);
    w.putBytes(kPointTag, 4);
    w.put<std::uint32_t>(kPointFileVersion);
    w.put<std::uint32_t>(n);
    w.put<std::uint32_t>((normals ? kPointHasNormals : 0u) | (colors ? kPointHasColors : 0u));
    const std::size_t bytes = std::size_t(n) * sizeof(float);
    w.putBytes(cloud.GetCoordXList()->data(), bytes);
    w.putBytes(cloud.GetCoordYList()->data(), bytes);
    w.putBytes(cloud.GetCoordZList()->data(), bytes);
    if (normals) {
        w.putBytes(cloud.GetNormalXList()->data(), bytes);
        w.putBytes(cloud.GetNormalYList()->data(), bytes);
        w.putBytes(cloud.GetNormalZList()->data(), bytes);
    }
    if (colors) {
        for (const DIZ::Color4& c : *cloud.GetColorList()) {
            // Written channel by channel, which keeps the file independent of how Color4 lies in
            // memory.
            const std::uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
            w.putBytes(rgba, 4);
        }
    }
    w.put<std::uint32_t>(crc32(out.data(), out.size()));
    return out;
}

// Checks the bytes completely before it builds the cloud. On false, cloud is left as it was.
bool FrameStoreFormat::decodePoints(const std::vector<std::uint8_t>& bytes, DIZ::PointCloud& cloud,
                                    std::string& error)
{
    if (bytes.size() < kPointHeaderSize + 4 || std::memcmp(bytes.data(), kPointTag, 4) != 0) {
        error = "not a point file";
        return false;
    }
    ByteReader r(bytes.data(), bytes.size());
    // Skips the tag, which was compared above.
    r.get<std::uint32_t>();
    const std::uint32_t version = r.get<std::uint32_t>();
    const std::uint32_t n = r.get<std::uint32_t>();
    const std::uint32_t flags = r.get<std::uint32_t>();
    if (version != kPointFileVersion) {
        error = "unsupported point file version " + std::to_string(version);
        return false;
    }
    if (n > kMaxPoints || (flags & ~(kPointHasNormals | kPointHasColors)) != 0) {
        error = "point file header out of range";
        return false;
    }
    const bool normals = (flags & kPointHasNormals) != 0;
    const bool colors = (flags & kPointHasColors) != 0;
    // Computed in 64 bits and compared with the real size before Resize, so a false point count
    // cannot ask for more memory than the file accounts for.
    const std::uint64_t expected =
        kPointHeaderSize + std::uint64_t(n) * (12u + (normals ? 12u : 0u) + (colors ? 4u : 0u)) + 4u;
    if (expected != bytes.size()) {
        error = "point file size does not match its point count";
        return false;
    }
    std::uint32_t crc = 0;
    std::memcpy(&crc, bytes.data() + bytes.size() - 4, 4);
    if (crc != crc32(bytes.data(), bytes.size() - 4)) {
        error = "point file checksum mismatch";
        return false;
    }
    DIZ::PointCloud out(normals, colors);
    out.Resize(static_cast<int>(n));
    const std::size_t size = std::size_t(n) * sizeof(float);
    const std::uint8_t* p = bytes.data() + kPointHeaderSize;
    // Copies one list and moves p to the next, so the calls must follow the order of encodePoints.
    // With no points nothing is copied, as the list's pointer may be null.
    auto copyList = [&](std::vector<float>* list) {
        if (size > 0)
            std::memcpy(list->data(), p, size);
        p += size;
    };
    copyList(out.GetCoordXList());
    copyList(out.GetCoordYList());
    copyList(out.GetCoordZList());
    if (normals) {
        copyList(out.GetNormalXList());
        copyList(out.GetNormalYList());
        copyList(out.GetNormalZList());
    }
    if (colors) {
        for (DIZ::Color4& c : *out.GetColorList()) {
            c = DIZ::Color4(p[0], p[1], p[2], p[3]);
            p += 4;
        }
    }
    cloud = std::move(out);
    return true;
}

} // namespace SLAM
} // namespace AS

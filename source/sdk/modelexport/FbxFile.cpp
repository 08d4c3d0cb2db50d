/*
 * Writes finished FBX node records to disk as a binary file. The sizes are added up first, so that
 * a model too large for 32-bit offsets is refused before the file is opened; after that a running
 * offset follows every byte up to the footer, whose padding depends on it.
 */
#include "FbxFile.h"

#include "FileWriteBuffer.h"

#include <limits>

namespace nl {

namespace {

const char kMagic[] = "Kaydara FBX Binary  \0\x1a\0"; // 23 bytes with the two nulls
// The array has one more byte, the terminator of the literal, so sizeof would write too much.
constexpr std::size_t kMagicBytes = 23;
const unsigned char kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                     0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
const unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                        0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

} // namespace

// The length is passed so that the bytes are taken as they are, not read as a C string.
const std::string FbxFile::kFileId("\x28\xb3\x2a\xeb\xb6\x24\xcc\xc2\xbf\xc8\xb0\x2a\xa9\x2b\xfc\xf1", 16);
const std::string FbxFile::kCreationTime("1970-01-01 10:00:00:000");

bool FbxFile::write(const std::vector<std::unique_ptr<FbxNode>>& nodes, const std::string& path, std::string* error)
{
    std::uint64_t size = kMagicBytes + 4;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        size += nodes[i]->byteSize(i + 1 == nodes.size());
    }
    size += 13;
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        if (error != nullptr) {
            *error = "the model is too large for an FBX 7.4 file (4 GiB)";
        }
        return false;
    }
    modelio::FileWriteBuffer out(path);
    if (!out.isOpenOr(error)) {
        return false;
    }
    out.write(kMagic, kMagicBytes);
    FbxNode::putUInt32(out, kVersion);
    std::uint64_t offset = kMagicBytes + 4;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The last flag must be the same for byteSize and write, or the running offset would drift
        // from the bytes written.
        const bool last = i + 1 == nodes.size();
        nodes[i]->write(out, offset, last);
        offset += nodes[i]->byteSize(last);
    }
    static const char kZeros[16] = {};
    out.write(kZeros, 13);
    offset += 13;

    // Footer: id, four zero bytes, padding to a multiple of 16 (a full 16
    // when already aligned), the version, 120 zero bytes, the closing magic.
    out.write(kFooterId, sizeof(kFooterId));
    out.write(kZeros, 4);
    offset += sizeof(kFooterId) + 4;
    // An offset of 1000 rounds up to 1008 and gives 8 bytes; 1008 gives 0, which becomes 16.
    std::uint64_t pad = ((offset + 15) & ~std::uint64_t(15)) - offset;
    if (pad == 0) {
        pad = 16;
    }
    out.write(kZeros, static_cast<std::size_t>(pad));
    FbxNode::putUInt32(out, kVersion);
    // Written in pieces because kZeros holds only 16 bytes.
    for (int i = 0; i < 120 / 8; ++i) {
        out.write(kZeros, 8);
    }
    out.write(kFooterMagic, sizeof(kFooterMagic));
    return out.finish(error);
}

} // namespace nl

/*
 * Builds a tree of records in memory and then writes it out in a single forward pass. The add
 * calls append properties in call order and return the same node, so they chain, while child
 * returns the new node. Each record starts with its absolute end position, so its size is worked
 * out before a byte of it is written; byteSize and write must therefore agree on every byte, and a
 * change to one needs the same change in the other. Positions are stored in 32 bits, so the whole
 * file has to stay below 4 GiB.
 */
#include "FbxNode.h"

#include "ByteOrder.h"
#include "FileWriteBuffer.h"

#include <cstring>

namespace nl {

namespace {
// Null record that closes a list of children (FBX 7.4: 32-bit offsets).
constexpr std::uint64_t kSentinelBytes = 13;
// Three 32-bit fields and one length byte: 4 + 4 + 4 + 1 = 13.
constexpr std::uint64_t kRecordHeaderBytes = 13; // end offset, property count, property bytes, name length
} // namespace

FbxNode::FbxNode(std::string name) : m_name(std::move(name)) {}

FbxNode& FbxNode::child(const std::string& name)
{
    // Children are held by pointer, so when the vector grows only the pointers move and references
    // returned earlier still hold.
    m_children.push_back(std::make_unique<FbxNode>(name));
    return *m_children.back();
}

FbxNode& FbxNode::addBool(bool v)
{
    Property p;
    p.type = 'C';
    p.i = v ? 1 : 0;
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addInt16(std::int16_t v)
{
    Property p;
    p.type = 'Y';
    p.i = v;
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addInt32(std::int32_t v)
{
    Property p;
    p.type = 'I';
    p.i = v;
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addInt64(std::int64_t v)
{
    Property p;
    p.type = 'L';
    p.i = v;
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addFloat32(float v)
{
    Property p;
    p.type = 'F';
    // Widening to double is exact, so the cast back to float in write gives the same value.
    p.d = v;
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addFloat64(double v)
{
    Property p;
    p.type = 'D';
    p.d = v;
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addString(const std::string& v)
{
    Property p;
    p.type = 'S';
    p.bytes = v;
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addRaw(const std::string& bytes)
{
    Property p;
    p.type = 'R';
    p.bytes = bytes;
    m_props.push_back(std::move(p));
    return *this;
}

// Only the count and the function are stored; the function runs during write, so whatever it
// captures by reference must live until then.
FbxNode& FbxNode::addFloat64Array(std::uint32_t count, ArrayWriter writer)
{
    Property p;
    p.type = 'd';
    p.count = count;
    p.writer = std::move(writer);
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::addInt32Array(std::uint32_t count, ArrayWriter writer)
{
    Property p;
    p.type = 'i';
    p.count = count;
    p.writer = std::move(writer);
    m_props.push_back(std::move(p));
    return *this;
}

FbxNode& FbxNode::property70(const std::string& name, const std::string& type, const std::string& label,
                             const std::string& flags)
{
    // Returns the new P node, not this one, so the caller chains the values onto it.
    return child("P").addString(name).addString(type).addString(label).addString(flags);
}

std::uint64_t FbxNode::Property::byteSize() const
{
    // The leading 1 is the type code. Strings add a 4-byte length, arrays three 4-byte header
    // fields: the string "abc" takes 1 + 4 + 3 = 8 bytes, three doubles 1 + 12 + 24 = 37. The ull
    // factors keep the product in 64 bits, as 600 million doubles would already wrap in 32.
    switch (type) {
    case 'C':
        return 1 + 1;
    case 'Y':
        return 1 + 2;
    case 'I':
    case 'F':
        return 1 + 4;
    case 'L':
    case 'D':
        return 1 + 8;
    case 'S':
    case 'R':
        return 1 + 4 + bytes.size();
    case 'd':
        return 1 + 12 + 8ull * count;
    case 'i':
    default:
        return 1 + 12 + 4ull * count;
    }
}

std::uint64_t FbxNode::propertyBytes() const
{
    std::uint64_t n = 0;
    for (const Property& p : m_props) {
        n += p.byteSize();
    }
    return n;
}

std::uint64_t FbxNode::byteSize(bool isLast) const
{
    std::uint64_t n = kRecordHeaderBytes + m_name.size() + propertyBytes();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        // The position among the siblings matters because a child with neither properties nor
        // children ends in a null record unless it is the last one.
        n += m_children[i]->byteSize(i + 1 == m_children.size());
    }
    if (needsSentinel(isLast)) {
        n += kSentinelBytes;
    }
    return n;
}

void FbxNode::putInt32(modelio::FileWriteBuffer& out, std::int32_t v)
{
    unsigned char b[4];
    modelio::ByteOrder::store(b, v, true);
    out.write(b, 4);
}

void FbxNode::putUInt32(modelio::FileWriteBuffer& out, std::uint32_t v)
{
    unsigned char b[4];
    modelio::ByteOrder::store(b, v, true);
    out.write(b, 4);
}

void FbxNode::putFloat64(modelio::FileWriteBuffer& out, double v)
{
    unsigned char b[8];
    modelio::ByteOrder::store(b, v, true);
    out.write(b, 8);
}

void FbxNode::write(modelio::FileWriteBuffer& out, std::uint64_t offset, bool isLast) const
{
    // The caller's offset must be the real file position, since nothing here compares it with the
    // buffer.
    const std::uint64_t end = offset + byteSize(isLast);
    putUInt32(out, static_cast<std::uint32_t>(end));
    putUInt32(out, static_cast<std::uint32_t>(m_props.size()));
    putUInt32(out, static_cast<std::uint32_t>(propertyBytes()));
    // The length has a single byte, so a name may have at most 255 bytes.
    out.put(static_cast<char>(m_name.size()));
    out.text(m_name);
    for (const Property& p : m_props) {
        out.put(p.type);
        unsigned char b[8];
        switch (p.type) {
        case 'C':
            out.put(static_cast<char>(p.i));
            break;
        case 'Y':
            modelio::ByteOrder::store(b, static_cast<std::int16_t>(p.i), true);
            out.write(b, 2);
            break;
        case 'I':
            putInt32(out, static_cast<std::int32_t>(p.i));
            break;
        case 'L':
            modelio::ByteOrder::store(b, static_cast<std::int64_t>(p.i), true);
            out.write(b, 8);
            break;
        case 'F':
            modelio::ByteOrder::store(b, static_cast<float>(p.d), true);
            out.write(b, 4);
            break;
        case 'D':
            putFloat64(out, p.d);
            break;
        case 'S':
        case 'R':
            putUInt32(out, static_cast<std::uint32_t>(p.bytes.size()));
            out.text(p.bytes);
            break;
        case 'd':
        case 'i': {
            // Taken after the type code, so the count includes the 12 header bytes but not the
            // code itself.
            const std::uint64_t before = out.bytesWritten();
            putUInt32(out, p.count);
            putUInt32(out, 0); // no compression
            putUInt32(out, static_cast<std::uint32_t>((p.type == 'd' ? 8ull : 4ull) * p.count));
            // Calling an empty std::function would throw; without a writer the loop below fills
            // the array with zeros.
            if (p.writer) {
                p.writer(out);
            }
            // A writer that wrote the wrong amount would corrupt every
            // offset after it: pad or report.
            const std::uint64_t expected = 12 + (p.type == 'd' ? 8ull : 4ull) * p.count;
            const std::uint64_t written = out.bytesWritten() - before;
            // For three int32 values 24 bytes are expected; a writer that gave only two leaves 20,
            // and four zero bytes follow.
            for (std::uint64_t k = written; k < expected; ++k) {
                out.put('\0');
            }
            break;
        }
        default:
            break;
        }
    }
    std::uint64_t childOffset = offset + kRecordHeaderBytes + m_name.size() + propertyBytes();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        const bool last = i + 1 == m_children.size();
        m_children[i]->write(out, childOffset, last);
        // Must use the same flag as the write call above, or the next sibling's offset would be
        // off by a null record.
        childOffset += m_children[i]->byteSize(last);
    }
    // Same condition as in byteSize, which already counted these bytes in the end offset.
    if (needsSentinel(isLast)) {
        static const char kZeros[kSentinelBytes] = {};
        out.write(kZeros, kSentinelBytes);
    }
}

} // namespace nl

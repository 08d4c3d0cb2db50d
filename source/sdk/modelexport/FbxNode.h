#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nl {
namespace modelio {
class FileWriteBuffer;
}

// One node record of a binary FBX file: a name, a list of typed properties
// and child nodes. Array properties are not held in memory: they carry
// their element count and a function that writes the elements (little
// endian, through FbxNode::putInt32 ... ) when the file is written, so a
// large mesh is converted on the fly.
class FbxNode
{
public:
    using ArrayWriter = std::function<void(modelio::FileWriteBuffer&)>;

    explicit FbxNode(std::string name);

    const std::string& name() const { return m_name; }

    // Appends a child and returns it (stays valid while this node lives).
    FbxNode& child(const std::string& name);

    FbxNode& addBool(bool v);                 // 'C'
    FbxNode& addInt16(std::int16_t v);        // 'Y'
    FbxNode& addInt32(std::int32_t v);        // 'I'
    FbxNode& addInt64(std::int64_t v);        // 'L'
    FbxNode& addFloat32(float v);             // 'F'
    FbxNode& addFloat64(double v);            // 'D'
    FbxNode& addString(const std::string& v); // 'S'
    FbxNode& addRaw(const std::string& bytes); // 'R'
    // 'd', 'i': count elements written by writer (8 or 4 bytes each).
    FbxNode& addFloat64Array(std::uint32_t count, ArrayWriter writer);
    FbxNode& addInt32Array(std::uint32_t count, ArrayWriter writer);

    // Shorthand for a child with one property.
    FbxNode& childInt32(const std::string& name, std::int32_t v) { return child(name).addInt32(v); }
    FbxNode& childString(const std::string& name, const std::string& v) { return child(name).addString(v); }

    // A property line of a Properties70 block: P: name, type, label, flags
    // and the values.
    FbxNode& property70(const std::string& name, const std::string& type, const std::string& label,
                        const std::string& flags);

    // Bytes of this record with its children, as written.
    std::uint64_t byteSize(bool isLast) const;
    std::uint64_t propertyBytes() const;
    bool needsSentinel(bool isLast) const { return !m_children.empty() || (m_props.empty() && !isLast); }

    // Writes the record; offset is where it starts in the file.
    void write(modelio::FileWriteBuffer& out, std::uint64_t offset, bool isLast) const;

    static void putInt32(modelio::FileWriteBuffer& out, std::int32_t v);
    static void putUInt32(modelio::FileWriteBuffer& out, std::uint32_t v);
    static void putFloat64(modelio::FileWriteBuffer& out, double v);

private:
    struct Property
    {
        char type = 'I';
        std::int64_t i = 0;
        double d = 0.0;
        std::string bytes;
        std::uint32_t count = 0;
        ArrayWriter writer;

        std::uint64_t byteSize() const;
    };

    std::string m_name;
    std::vector<Property> m_props;
    std::vector<std::unique_ptr<FbxNode>> m_children;
};

} // namespace nl

#pragma once

#include "FbxNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nl {

// A binary FBX 7.4 file: the 27-byte head (magic text and version), the
// top-level node records, the null record that ends them and the standard
// footer. Offsets are 32-bit, so a file must stay below 4 GiB. FileId and
// CreationTime, when the caller adds them at the top level, must carry
// kFileId and kCreationTime, the pair that matches the footer.
class FbxFile
{
public:
    FbxFile() = delete;

    static constexpr std::uint32_t kVersion = 7400;
    static const std::string kFileId;
    static const std::string kCreationTime;

    // false, with the reason in error when given, if the file would pass
    // 4 GiB or cannot be written completely (a partly written file stays).
    static bool write(const std::vector<std::unique_ptr<FbxNode>>& nodes, const std::string& path,
                      std::string* error = nullptr);
};

} // namespace nl

// OBJ reader, material-library parser and texture-name normalisation on
// arbitrary bytes: results or errors, never a crash; a model it returns
// must be consistent.

#include "ObjReader.h"
#include "TextureReference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const nl::modelio::ModelReadResult r = nl::modelio::ObjReader::readFromMemory(text, size);
    if (r.ok() == !r.error.empty()) {
        std::abort();
    }
    if ((r.cloud && !r.cloud->CheckConsistency()) || (r.mesh && !r.mesh->CheckConsistency())) {
        std::abort();
    }
    const std::string map = nl::modelio::ObjReader::textureFromMtl(text, size, "material_0");
    const std::string normal = nl::modelio::TextureReference::normalize(map);
    // Normalising is stable.
    if (nl::modelio::TextureReference::normalize(normal) != normal) {
        std::abort();
    }
    return 0;
}

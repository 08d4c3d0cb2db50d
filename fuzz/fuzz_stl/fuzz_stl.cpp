// STL reader (binary and ASCII) on arbitrary bytes: a mesh or an error,
// never a crash; a mesh it returns must be consistent and survive fusing.

#include "StlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nl::modelio::ModelReadResult r =
        nl::modelio::StlReader::readFromMemory(reinterpret_cast<const char*>(data), size);
    if (r.ok() == !r.error.empty() || r.cloud) {
        std::abort();
    }
    if (r.mesh) {
        if (!r.mesh->CheckConsistency()) {
            std::abort();
        }
        r.mesh->FuseVertex();
        if (!r.mesh->CheckConsistency()) {
            std::abort();
        }
    }
    return 0;
}

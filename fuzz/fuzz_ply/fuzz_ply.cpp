// PLY reader on arbitrary bytes: it must return a model or an error, never
// crash, read outside the data or allocate without bound; a model it
// returns must be consistent.

#include "PlyReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nl::modelio::ModelReadResult r =
        nl::modelio::PlyReader::readFromMemory(reinterpret_cast<const char*>(data), size);
    if (r.ok() == !r.error.empty()) {
        std::abort();
    }
    if ((r.cloud && !r.cloud->CheckConsistency()) || (r.mesh && !r.mesh->CheckConsistency())) {
        std::abort();
    }
    return 0;
}

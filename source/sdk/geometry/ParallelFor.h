#pragma once

#include <functional>

namespace DIZ {

// Runs body(first, last) over [begin, end) split into contiguous chunks of
// at least minChunk items, on up to threadCount threads (0: the library's
// thread count) including the calling thread. Returns when all chunks are
// done. body must be safe to call concurrently on disjoint ranges. An
// exception thrown by body is rethrown on the calling thread after every
// chunk has finished (the first one caught).
void ParallelFor(int begin, int end, const std::function<void(int first, int last)>& body,
                 int minChunk = 1024, int threadCount = 0);

} // namespace DIZ

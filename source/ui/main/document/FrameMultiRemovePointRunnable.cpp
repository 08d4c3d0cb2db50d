#include "FrameMultiRemovePointRunnable.h"

#include "LogRecord.h"
#include "ScanDocument.h"

#include "PointCloud.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

// A float's bits mapped so that unsigned order is a total order of the
// values (negative below positive, -0 just below +0, NaNs at the ends).
// Equal keys mean bit-identical floats, which is what an unchanged copy of a
// point keeps.
std::uint32_t orderedKey(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// One point of a cloud for the comparison: 16 bytes.
struct SortRecord
{
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t z;
    int index;
};

std::vector<SortRecord> sortRecords(const DIZ::PointCloud& cloud)
{
    const std::vector<float>& xs = *cloud.GetCoordXList();
    const std::vector<float>& ys = *cloud.GetCoordYList();
    const std::vector<float>& zs = *cloud.GetCoordZList();
    const std::size_t count = std::min({xs.size(), ys.size(), zs.size()});
    std::vector<SortRecord> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back({orderedKey(xs[i]), orderedKey(ys[i]), orderedKey(zs[i]), static_cast<int>(i)});
    }
    // Exact lexicographic order (x, y, z, then index): a strict weak order,
    // and equal points keep their index order.
    std::sort(records.begin(), records.end(), [](const SortRecord& a, const SortRecord& b) {
        return std::tie(a.x, a.y, a.z, a.index) < std::tie(b.x, b.y, b.z, b.index);
    });
    return records;
}

bool samePoint(const SortRecord& a, const SortRecord& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool pointBefore(const SortRecord& a, const SortRecord& b)
{
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}

} // namespace

FrameMultiRemovePointRunnable::FrameMultiRemovePointRunnable(ScanDocument* document, int frameIndex,
                                                             std::shared_ptr<DIZ::PointCloud> editedCloud)
    : m_document(document), m_editedCloud(std::move(editedCloud)), m_frameIndex(frameIndex)
{
    setAutoDelete(false);
}

FrameMultiRemovePointRunnable::~FrameMultiRemovePointRunnable() = default;

std::vector<int> FrameMultiRemovePointRunnable::removedPoints(const DIZ::PointCloud& stored,
                                                              const DIZ::PointCloud& edited)
{
    const std::vector<SortRecord> a = sortRecords(stored);
    const std::vector<SortRecord> b = sortRecords(edited);
    std::vector<int> removed;
    std::size_t k = 0;
    std::size_t j = 0;
    while (k < a.size() && j < b.size()) {
        if (samePoint(a[k], b[j])) {
            ++k;
            ++j;
        } else if (pointBefore(a[k], b[j])) {
            removed.push_back(a[k].index);
            ++k;
        } else {
            ++j;
        }
    }
    for (; k < a.size(); ++k) {
        removed.push_back(a[k].index);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

void FrameMultiRemovePointRunnable::run()
{
    m_succeeded = false;
    if (!m_document || !m_editedCloud) {
        NL_WARN << "[frame] no edited point cloud to save, frameID: " << m_frameIndex;
        return;
    }
    std::shared_ptr<DIZ::PointCloud> stored;
    if (!m_document->originalFramePointCloud(m_frameIndex, stored) || !stored) {
        NL_WARN << "[frame] stored frame point cloud not available, frameID: " << m_frameIndex;
        return;
    }
    const std::vector<int> removed = removedPoints(*stored, *m_editedCloud);
    if (removed.empty()) {
        // The edits left the frame as it is stored: nothing to write.
        NL_INFO << "[frame] no removed points to save, frameID: " << m_frameIndex;
        m_succeeded = true;
        return;
    }
    m_succeeded = m_document->removeAndSaveFramePoint(m_frameIndex, removed);
}

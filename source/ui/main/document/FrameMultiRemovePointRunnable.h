#pragma once

#include <QRunnable>

#include <memory>
#include <vector>

class ScanDocument;

namespace DIZ {
class PointCloud;
} // namespace DIZ

// Saves the point removals of one frame that several edits changed: the
// removed points are found by comparing the frame as the scan stores it with
// the frame's cloud after all its edits (kept points are exact copies), and
// are then removed from the stored frame for good.
//
// The frame save runs it directly on its own thread, one frame after the
// other; it is not meant for a thread pool (autoDelete is off).
class FrameMultiRemovePointRunnable : public QRunnable
{
public:
    FrameMultiRemovePointRunnable(ScanDocument* document, int frameIndex, std::shared_ptr<DIZ::PointCloud> editedCloud);
    ~FrameMultiRemovePointRunnable() override;

    void run() override;

    // After run: true when the stored frame now lacks exactly the removed
    // points (also when nothing had to be removed); false when the stored
    // frame or the edited cloud could not be had or the removal failed.
    bool succeeded() const { return m_succeeded; }

    // Indices (ascending) of the points of stored that edited does not hold.
    // Points are matched by their exact coordinates, one to one: of two
    // stored points with equal coordinates of which edited holds one, one
    // index is reported. Points of edited that stored lacks are ignored.
    static std::vector<int> removedPoints(const DIZ::PointCloud& stored, const DIZ::PointCloud& edited);

private:
    ScanDocument* m_document;
    std::shared_ptr<DIZ::PointCloud> m_editedCloud;
    int m_frameIndex;
    bool m_succeeded = false;
};

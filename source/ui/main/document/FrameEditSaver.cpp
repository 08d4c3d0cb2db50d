/*
 * Saves in two phases: add sorts each command into frame removals or per-frame point edits, and
 * run writes the removals first and the point edits after them. Commands must arrive oldest first,
 * because run takes the last edit in a frame's list as the one with the final cloud.
 */
#include "FrameEditSaver.h"

#include "FrameMultiRemovePointRunnable.h"
#include "LogRecord.h"
#include "ScanDocument.h"
#include "ScanFramePointCloudCommand.h"
#include "ScanFrameRemoveCommand.h"

#include "PointCloud.h"

namespace {

constexpr int kFrameRemoval = 2;
constexpr int kPointRemoval = 3;

} // namespace

FrameEditSaver::FrameEditSaver(ScanDocument* document) : m_document(document) {}

void FrameEditSaver::add(ScanFrameCommand* command)
{
    if (!command) {
        return;
    }
    if (command->commandType() == kFrameRemoval) {
        auto* removal = dynamic_cast<ScanFrameRemoveCommand*>(command);
        if (!removal) {
            return;
        }
        // The frame is marked invalid as a whole, so its earlier point edits need no writing.
        for (int frameIndex : removal->frameIndices()) {
            m_pointEdits.remove(frameIndex);
        }
        m_removals.append(removal);
        return;
    }
    if (command->commandType() != kPointRemoval) {
        return;
    }
    auto* edit = dynamic_cast<ScanFramePointCloudCommand*>(command);
    if (!edit) {
        return;
    }
    // A point edit that carries a removal command counts as the removal of its frame and is folded
    // like one.
    if (ScanFrameRemoveCommand* nested = edit->removalCommand()) {
        m_removals.append(nested);
        m_pointEdits.remove(edit->frameIndex());
        return;
    }
    if (!edit->newEntry().cloud) {
        // Its point deletion failed: the frame was left as it was, so there
        // is nothing of it to write (its indices may not even fit the frame).
        NL_INFO << "[frame] skip a point edit that changed nothing, frameID: " << edit->frameIndex();
        return;
    }
    m_pointEdits[edit->frameIndex()].append(edit);
}

bool FrameEditSaver::run()
{
    m_written = false;
    m_failedFrames.clear();
    if (!m_document) {
        return false;
    }
    for (ScanFrameCommand* command : m_removals) {
        // The static_cast relies on add having stored only commands of this type; the casts of the
        // point edits below do the same.
        const auto* removal = static_cast<ScanFrameRemoveCommand*>(command);
        if (removal->frameIndices().isEmpty()) {
            continue;
        }
        m_document->removeFrames(removal->frameIndices(), true);
        m_written = true;
    }
    for (auto it = m_pointEdits.constBegin(); it != m_pointEdits.constEnd(); ++it) {
        const int frameIndex = it.key();
        const QVector<ScanFrameCommand*>& edits = it.value();
        bool ok = false;
        if (edits.size() == 1) {
            const auto* edit = static_cast<const ScanFramePointCloudCommand*>(edits.front());
            ok = m_document->removeAndSaveFramePoint(frameIndex, edit->points());
        } else {
            // The last edit's cloud already holds the outcome of the earlier ones, so it alone is
            // compared with the stored frame.
            const auto* last = static_cast<const ScanFramePointCloudCommand*>(edits.back());
            FrameMultiRemovePointRunnable runnable(m_document, frameIndex, last->newEntry().cloud);
            runnable.run();
            ok = runnable.succeeded();
        }
        if (ok) {
            m_written = true;
        } else {
            // A failed frame does not stop the loop; the remaining frames are still written.
            m_failedFrames.append(frameIndex);
        }
    }
    return m_failedFrames.isEmpty();
}

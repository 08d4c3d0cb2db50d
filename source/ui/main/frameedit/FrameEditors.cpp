/*
 * Implements the ways of editing scan frames. Entering an editing mode clears the document's frame
 * data and then switches its mode; leaving it saves through a shared helper that runs the save
 * behind a modal dialog. Replay edits nothing itself, but writes multi-frame edits when it follows
 * that editor. The editors share the document's frame undo stack, which decides whether there is
 * anything to save.
 */
#include "FrameEditors.h"

#include "AppContext.h"
#include "DocumentTypes.h"
#include "LogRecord.h"
#include "NaloUtil.h"
#include "NlToast.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"

#include <QCoreApplication>

namespace {

// Where the notice of a failed save shows: bottom centre of the main window.
constexpr int kSaveFailedToastPosition = 4;
constexpr int kSaveFailedToastMs = 2000;

} // namespace

// ---------------------------------------------------------------- base

void FrameEditBase::setDocument(ScanDocument* document)
{
    m_document = document;
}

ScanDocument* FrameEditBase::document() const
{
    return m_document;
}

void FrameEditBase::setRenderer(ScanEditRenderer* renderer)
{
    m_renderer = renderer;
}

ScanEditRenderer* FrameEditBase::renderer() const
{
    return m_renderer;
}

QString FrameEditBase::saveDialogTitle()
{
    return QCoreApplication::translate("FrameEditBase", "保存编辑");
}

QString FrameEditBase::saveDialogText()
{
    return QCoreApplication::translate("FrameEditBase", "正在保存文件，请稍等...");
}

QString FrameEditBase::saveFailedText()
{
    return QCoreApplication::translate("FrameEditBase", "删除数据失败");
}

// NotRun also covers a missing document, so callers may use this without a check of their own. The
// dialog's return value carries the result of save.
FrameEditBase::SaveResult FrameEditBase::saveBehindDialog(const std::function<bool(ScanDocument&)>& save)
{
    ScanDocument* document = m_document;
    if (document == nullptr || !document->canUndoFrame()) {
        return SaveResult::NotRun;
    }
    const bool saved =
        NaloUtil::runWithLoopDialog(saveDialogTitle(), saveDialogText(), [document, save](CommonLoopProcessDialog*) {
            const bool ok = save(*document);
            // The cache is rebuilt inside the same job, so the dialog stays up until it is done;
            // after a failed save the old cache is kept.
            if (ok) {
                document->updatePreviewCache();
            }
            return ok;
        });
    return saved ? SaveResult::Saved : SaveResult::Failed;
}

void FrameEditBase::showSaveFailed()
{
    NlToast::showToast(saveFailedText(), appctx::mainWindow(), kSaveFailedToastPosition, kSaveFailedToastMs);
}

// ---------------------------------------------------------------- replay

void FrameEditPlayback::enter(int previousIndex, std::intptr_t, std::intptr_t)
{
    // -1 means no frame is shown yet; each entry into replay starts from there.
    m_currentFrameId = -1;
    if (previousIndex != MultiIndex || m_document == nullptr) {
        return;
    }
    // The multi-frame edits are written before the replay starts from the
    // stored frames.
    saveBehindDialog([](ScanDocument& document) { return document.saveMultiFrameData(); });
    m_document->exitFrameEdit();
    m_document->clearFrameData(false);
}

// Swaps one geode for another: with frame 5 shown, showFrame(6) removes 5, draws 6 and records 6
// before rendering.
void FrameEditPlayback::showFrame(int frameId)
{
    if (m_document != nullptr) {
        m_document->selectFrame(frameId);
    }
    if (m_renderer != nullptr) {
        m_renderer->removeFrameGeodes({m_currentFrameId});
        m_renderer->drawFrames({frameId}, true, 0);
    }
    // Recorded even without a renderer, so the id follows the replay and not only what was drawn.
    m_currentFrameId = frameId;
    if (m_renderer != nullptr) {
        m_renderer->render(ModelData::Frames);
    }
}

// ---------------------------------------------------------------- origin

void FrameEditOrigin::enter(int, std::intptr_t, std::intptr_t)
{
    if (m_document == nullptr) {
        return;
    }
    // Frame data left from the former mode is cleared before the new mode starts, as in the other
    // editing modes.
    m_document->clearFrameData(false);
    m_document->enterOriginPointCloudEdit();
}

void FrameEditOrigin::leave()
{
    if (m_document == nullptr) {
        return;
    }
    // A failed save of the whole cloud shows nothing.
    saveBehindDialog([](ScanDocument& document) { return document.saveOriginPointCloudData(); });
    // saveBehindDialog asks this same stack for every editor, so entries left here could make the
    // next editor save edits that are not its own.
    m_document->clearFrameUndoStack();
}

// ---------------------------------------------------------------- one frame

void FrameEditSingle::enter(int, std::intptr_t, std::intptr_t)
{
    if (m_document == nullptr) {
        return;
    }
    m_document->clearFrameData(false);
    m_document->enterFrameEdit();
}

void FrameEditSingle::leave()
{
    // Only Failed raises the notice; NotRun, from a missing document or an empty undo stack,
    // passes silently.
    if (saveBehindDialog([](ScanDocument& document) { return document.saveFrameData(); }) == SaveResult::Failed) {
        NL_WARN << "[frame] saving the single-frame edits failed";
        showSaveFailed();
    }
}

// ---------------------------------------------------------------- several frames

void FrameEditMulti::enter(int, std::intptr_t, std::intptr_t)
{
    if (m_document == nullptr) {
        return;
    }
    m_document->clearFrameData(false);
    m_document->enterMultiFrameEdit(false);
}

void FrameEditMulti::leave()
{
    // Checked here, unlike in the single-frame editor, because the document is used again after
    // the save.
    if (m_document == nullptr) {
        return;
    }
    if (saveBehindDialog([](ScanDocument& document) { return document.saveMultiFrameData(); }) ==
        SaveResult::Failed) {
        NL_WARN << "[frame] saving the multi-frame edits failed";
        showSaveFailed();
    }
    // Also without edits: the document does not stay in multi-frame edit
    // once its editor is left.
    m_document->exitFrameEdit();
}

/*
 * Owns the frame editors in fixed slots and tracks which one is current. Document and renderer are
 * handed to the manager, which passes them to each editor, so they have to be set before
 * switching. A switch leaves the old editor, where pending edits are saved, and then enters the
 * new one. The replay calls drive document and renderer directly, and use the replay editor to
 * remember which frame is on screen.
 */
#include "FrameEditManager.h"

#include "DocumentTypes.h"
#include "LogRecord.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"

FrameEditManager* FrameEditManager::instance()
{
    // Lives until the process ends.
    static FrameEditManager* const manager = new FrameEditManager();
    return manager;
}

FrameEditManager::FrameEditManager()
{
    buildEditors();
}

FrameEditManager::~FrameEditManager()
{
    // The list holds plain pointers into the slots, so it is emptied before the editors are
    // deleted.
    m_activeEditors.clear();
    for (auto& editor : m_editors) {
        editor.reset();
    }
    NL_DEBUG << "~FrameEditManager end";
}

void FrameEditManager::buildEditors()
{
    m_editors[FrameEditBase::PlaybackIndex] = std::make_unique<FrameEditPlayback>();
    m_editors[FrameEditBase::OriginIndex] = std::make_unique<FrameEditOrigin>();
    m_editors[FrameEditBase::SingleIndex] = std::make_unique<FrameEditSingle>();
    m_editors[FrameEditBase::MultiIndex] = std::make_unique<FrameEditMulti>();
    m_editors[FrameEditBase::NoEditorIndex].reset();
}

FrameEditBase* FrameEditManager::editor(int index) const
{
    if (index < 0 || index >= kEditorSlots) {
        return nullptr;
    }
    return m_editors[static_cast<std::size_t>(index)].get();
}

// Each editor keeps its own pointer, so a new document has to come through here to reach them. The
// current editor is neither left nor entered again.
void FrameEditManager::setDocument(ScanDocument* document)
{
    m_document = document;
    for (auto& editor : m_editors) {
        if (editor) {
            editor->setDocument(document);
        }
    }
}

void FrameEditManager::setRenderer(ScanEditRenderer* renderer)
{
    m_renderer = renderer;
    for (auto& editor : m_editors) {
        if (editor) {
            editor->setRenderer(renderer);
        }
    }
}

ScanDocument* FrameEditManager::document() const
{
    return m_document;
}

ScanEditRenderer* FrameEditManager::renderer() const
{
    return m_renderer;
}

void FrameEditManager::switchEditor(int index)
{
    if (index == m_currentIndex || index < 0 || index >= kEditorSlots) {
        return;
    }
    // Leaving comes first, while the old editor's edits can still be saved in its own mode.
    if (FrameEditBase* old = currentEditor()) {
        old->leave();
    }
    if (FrameEditBase* next = editor(index)) {
        // m_currentIndex still names the old editor here. Going from several frames to replay,
        // enter() receives 3 and only afterwards does the index become 0.
        next->enter(m_currentIndex, 0, 0);
        m_activeEditors.clear();
        m_activeEditors.push_back(next);
    }
    // Also for the empty slot: the old editor has been left, so none is
    // current any more.
    m_currentIndex = index;
}

void FrameEditManager::pushEditor(int index, std::intptr_t a, std::intptr_t b)
{
    if (index == m_currentIndex || index < 0 || index >= kEditorSlots) {
        return;
    }
    if (FrameEditBase* next = editor(index)) {
        // The editor below is not left, so its leave() saves nothing here. Replay pushed over
        // multi-frame editing gets previousIndex 3 and saves those edits itself.
        next->enter(m_currentIndex, a, b);
        m_activeEditors.push_back(next);
    }
    m_currentIndex = index;
}

void FrameEditManager::startPlayback(int frameId)
{
    // Must precede setCurrentFrameId below, since entering replay resets the shown frame to -1. If
    // replay is already current this does nothing, and the steps below still restart it.
    switchEditor(FrameEditBase::PlaybackIndex);
    if (m_document != nullptr) {
        m_document->beginFramePlayback();
        m_document->selectFrame(frameId);
    }
    if (m_renderer != nullptr) {
        m_renderer->endSelect();
        m_renderer->clearFrameGeodes();
        m_renderer->drawFrames({frameId}, true, 1);
        m_renderer->render(ModelData::Frames);
    }
    // After startPlayback(5), playFrame(6) thus removes the geode of frame 5 before drawing 6.
    if (auto* playback = dynamic_cast<FrameEditPlayback*>(editor(FrameEditBase::PlaybackIndex))) {
        // The next frame shown replaces this one's geode.
        playback->setCurrentFrameId(frameId);
    }
}

void FrameEditManager::enterPlayback()
{
    switchEditor(FrameEditBase::PlaybackIndex);
    if (m_renderer != nullptr) {
        m_renderer->endSelect();
        m_renderer->clearFrameGeodes();
    }
}

void FrameEditManager::playFrame(int frameId)
{
    // A late tick from a player must not draw replay frames into another editor's view.
    if (m_currentIndex != FrameEditBase::PlaybackIndex) {
        return;
    }
    if (auto* playback = dynamic_cast<FrameEditPlayback*>(currentEditor())) {
        playback->showFrame(frameId);
    }
}

void FrameEditManager::pausePlayback()
{
    if (m_document != nullptr) {
        m_document->pauseFramePlayback();
    }
}

// The replay editor stays current; it takes switchEditor to leave it. The document ends its replay
// before the frames are rendered.
void FrameEditManager::endPlayback()
{
    if (m_document != nullptr) {
        m_document->endFramePlayback();
    }
    if (m_renderer != nullptr) {
        m_renderer->render(ModelData::Frames);
    }
}

void FrameEditManager::forwardSpare2()
{
    if (FrameEditBase* current = currentEditor()) {
        current->spare2();
    }
}

void FrameEditManager::forwardSpare3()
{
    if (FrameEditBase* current = currentEditor()) {
        current->spare3();
    }
}

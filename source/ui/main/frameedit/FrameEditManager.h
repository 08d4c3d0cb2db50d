#pragma once

#include "FrameEditors.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <list>
#include <memory>

// The process-wide owner of the four frame editors (replay, the whole origin
// point cloud, one frame, several frames), of which it keeps exactly one
// current, and the driver of replay through the replay editor. Switching
// editors leaves the old one (which saves its edits) and enters the new one
// (which sets the scan document's frame-edit mode). GUI thread only.
//
// The manager needs the scan document and the renderer before an editor is
// entered; without them the editors and the replay operations leave the
// missing object alone.
class FrameEditManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kEditorSlots = 5;

    // Made on first use; lives as long as the process.
    static FrameEditManager* instance();

    // Hands the document or renderer to the manager and every editor.
    void setDocument(ScanDocument* document);
    void setRenderer(ScanEditRenderer* renderer);
    ScanDocument* document() const;
    ScanEditRenderer* renderer() const;

    // Leaves the current editor and makes the editor at index the only
    // active one; index 4 (no editor) ends with no current editor. The
    // current index, or one outside 0..4, does nothing.
    void switchEditor(int index);
    // Enters the editor at index (a and b handed on) on top of the current
    // one, which is neither left nor removed from the active list.
    void pushEditor(int index, std::intptr_t a, std::intptr_t b);

    // The editor at the current index; null when there is none.
    FrameEditBase* currentEditor() const { return editor(m_currentIndex); }
    // The editor at index; null for index 4 or one outside 0..4.
    FrameEditBase* editor(int index) const;
    int currentIndex() const { return m_currentIndex; }
    // The current editor and those pushed on it, oldest first.
    const std::list<FrameEditBase*>& activeEditors() const { return m_activeEditors; }

    // Switches to replay and shows the frame as the first one.
    void startPlayback(int frameId);
    // Switches to replay with the selection ended and no frame shown.
    void enterPlayback();
    // Shows the frame when the replay editor is current; else nothing.
    void playFrame(int frameId);
    void pausePlayback();
    // Ends the replay and draws the frames again.
    void endPlayback();

    // Forward to the current editor's second and third extension points;
    // nothing without a current editor.
    void forwardSpare2();
    void forwardSpare3();

public slots:
    void slotBeginSelect() {}
    void slotEndSelect() {}

protected:
    FrameEditManager();
    ~FrameEditManager() override;

private:
    void buildEditors();

    std::array<std::unique_ptr<FrameEditBase>, kEditorSlots> m_editors;
    int m_currentIndex = FrameEditBase::NoEditorIndex;
    std::list<FrameEditBase*> m_activeEditors;
    QPointer<ScanDocument> m_document;
    QPointer<ScanEditRenderer> m_renderer;
};

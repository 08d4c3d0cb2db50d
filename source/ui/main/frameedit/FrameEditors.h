#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>

class ScanDocument;
class ScanEditRenderer;

// One way of editing a scan's frames. The frame edit manager keeps one
// editor current: entering one puts the scan document into its frame-edit
// mode, leaving it saves its pending edits behind a modal loop dialog.
// GUI thread only.
class FrameEditBase
{
public:
    // The editors' places in the manager.
    enum Index : int
    {
        PlaybackIndex = 0,
        OriginIndex = 1,
        SingleIndex = 2,
        MultiIndex = 3,
        NoEditorIndex = 4
    };

    // How a save behind the dialog went.
    enum class SaveResult
    {
        NotRun, // nothing to save: the frame undo stack cannot undo
        Saved,
        Failed
    };

    virtual ~FrameEditBase() = default;

    // Activates this editor; previousIndex is the index of the editor being
    // left (NoEditorIndex for none), a and b are handed on by the manager.
    virtual void enter(int previousIndex, std::intptr_t a, std::intptr_t b) = 0;
    // Saves this editor's pending edits.
    virtual void leave() = 0;
    // Extension points without behaviour; the manager forwards the last two
    // to the current editor.
    virtual void spare1() {}
    virtual void spare2() {}
    virtual void spare3() {}

    void setDocument(ScanDocument* document);
    ScanDocument* document() const;
    void setRenderer(ScanEditRenderer* renderer);
    ScanEditRenderer* renderer() const;

    // The texts of the save dialog and of a failed save's notice.
    static QString saveDialogTitle();
    static QString saveDialogText();
    static QString saveFailedText();

protected:
    // Only when the document's frame undo stack can undo: runs save on a
    // worker behind the loop dialog and, when it succeeds, rebuilds the
    // preview cache.
    SaveResult saveBehindDialog(const std::function<bool(ScanDocument&)>& save);
    // The notice of a failed single- or multi-frame save, over the main
    // window.
    static void showSaveFailed();

    // Both unset until the manager hands them; either may go away before
    // the editors do, which then leave it alone.
    QPointer<ScanDocument> m_document;
    QPointer<ScanEditRenderer> m_renderer;
};

// Replay of the scan's frames.
class FrameEditPlayback : public FrameEditBase
{
public:
    // Forgets the shown frame; coming from multi-frame editing, saves its
    // edits, leaves multi-frame edit and clears the frame data.
    void enter(int previousIndex, std::intptr_t a, std::intptr_t b) override;
    // Replay holds no edits: nothing to save.
    void leave() override {}

    // Adds the frame to the replay and shows it in place of the frame shown
    // before.
    void showFrame(int frameId);
    int currentFrameId() const { return m_currentFrameId; }
    // Records a frame drawn by the manager as the one shown.
    void setCurrentFrameId(int frameId) { m_currentFrameId = frameId; }

private:
    int m_currentFrameId = -1;
};

// Editing of the whole origin point cloud (frame-edit mode 2).
class FrameEditOrigin : public FrameEditBase
{
public:
    void enter(int previousIndex, std::intptr_t a, std::intptr_t b) override;
    // Saves the edits; the frame undo stack is cleared whether or not the
    // save succeeded.
    void leave() override;
};

// Editing of one frame (frame-edit mode 1).
class FrameEditSingle : public FrameEditBase
{
public:
    void enter(int previousIndex, std::intptr_t a, std::intptr_t b) override;
    // Saves the edits; a failed save is shown as a notice.
    void leave() override;
};

// Editing of several frames (frame-edit mode 3).
class FrameEditMulti : public FrameEditBase
{
public:
    void enter(int previousIndex, std::intptr_t a, std::intptr_t b) override;
    // Saves the edits (a failed save is shown as a notice) and leaves
    // multi-frame edit.
    void leave() override;
};

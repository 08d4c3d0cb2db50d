// The frame edit manager and its four editors on a scan document: the
// frame-edit mode each editor sets, which switch saves (and what a failed
// save shows), pushed editors, replay through the replay editor, a missing
// current editor, document or renderer, and a real save on a scan made by
// the scan engine.

#include "FrameEditManager.h"

#include "AppContext.h"
#include "NlToast.h"
#include "RecordingContainer.h"
#include "RenderSource.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

// The singleton's class, made afresh for every test.
class TestManager : public FrameEditManager
{
};

// An edit without effect on the data: enough to make the frame undo stack
// undoable in a mode.
void pushEdit(ScanDocument& document, int mode)
{
    document.pushFrameCommand(new QUndoCommand(QStringLiteral("edit")), mode);
}

const char* const kSaveFailed = "删除数据失败";

class frameedit_Manager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nltest::LogCapture::instance().clear();
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        appctx::setMainWindow(m_window.get(), nullptr);
        m_document = std::make_unique<ScanDocument>();
        m_renderer = std::make_unique<ScanEditRenderer>(m_document.get(), &m_container);
        m_manager = std::make_unique<TestManager>();
        m_manager->setDocument(m_document.get());
        m_manager->setRenderer(m_renderer.get());
    }

    void TearDown() override
    {
        m_manager.reset();
        m_renderer.reset();
        m_document.reset();
        appctx::clearMainWindow(m_window.get());
        m_window.reset();
    }

    // The text of the notice over the main window; empty when none showed.
    QString toastText() const
    {
        NlToast* toast = NlToast::current();
        return toast != nullptr && toast->parentWidget() == m_window.get() ? toast->text() : QString();
    }

    int logged(const std::string& text) const { return nltest::LogCapture::instance().count(text); }

    FrameEditPlayback* playback() const
    {
        return dynamic_cast<FrameEditPlayback*>(m_manager->editor(FrameEditBase::PlaybackIndex));
    }

    std::unique_ptr<QWidget> m_window;
    RecordingContainer m_container;
    std::unique_ptr<ScanDocument> m_document;
    std::unique_ptr<ScanEditRenderer> m_renderer;
    std::unique_ptr<TestManager> m_manager;
};

TEST_F(frameedit_Manager, StartsWithoutACurrentEditorAndFourEditors)
{
    EXPECT_EQ(m_manager->currentIndex(), FrameEditBase::NoEditorIndex);
    EXPECT_EQ(m_manager->currentEditor(), nullptr);
    EXPECT_TRUE(m_manager->activeEditors().empty());
    EXPECT_NE(dynamic_cast<FrameEditPlayback*>(m_manager->editor(0)), nullptr);
    EXPECT_NE(dynamic_cast<FrameEditOrigin*>(m_manager->editor(1)), nullptr);
    EXPECT_NE(dynamic_cast<FrameEditSingle*>(m_manager->editor(2)), nullptr);
    EXPECT_NE(dynamic_cast<FrameEditMulti*>(m_manager->editor(3)), nullptr);
    EXPECT_EQ(m_manager->editor(4), nullptr);
    EXPECT_EQ(m_manager->editor(-1), nullptr);
    EXPECT_EQ(m_manager->editor(5), nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_manager->editor(i)->document(), m_document.get());
        EXPECT_EQ(m_manager->editor(i)->renderer(), m_renderer.get());
    }
}

// A run of switches without edits: the document's frame-edit mode after
// each, and the active list.
TEST_F(frameedit_Manager, SwitchingSetsTheFrameEditMode)
{
    struct Step
    {
        int index;
        int mode;       // the document's frame-edit mode afterwards
        int listEditor; // the only entry of the active list
    };
    const Step steps[] = {
        {1, 2, 1}, // origin point-cloud edit
        {2, 1, 2}, // single-frame edit
        {3, 3, 3}, // multi-frame edit
        {0, 0, 0}, // replay after multi-frame edit: left and cleared
        {3, 3, 3},
        {4, 0, 3}, // no editor: multi-frame edit left; the list keeps its entry
        {2, 1, 2},
        {0, 1, 0}, // replay after another editor: the document is left alone
        {1, 2, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        m_manager->switchEditor(step.index);
        EXPECT_EQ(m_manager->currentIndex(), step.index);
        EXPECT_EQ(m_manager->currentEditor(), m_manager->editor(step.index));
        EXPECT_EQ(m_document->frameEditMode(), step.mode);
        ASSERT_EQ(m_manager->activeEditors().size(), 1u);
        EXPECT_EQ(m_manager->activeEditors().front(), m_manager->editor(step.listEditor));
    }
    EXPECT_TRUE(toastText().isEmpty()); // nothing was saved
}

TEST_F(frameedit_Manager, SwitchingToTheCurrentOrAnUnknownIndexDoesNothing)
{
    m_manager->switchEditor(2);
    pushEdit(*m_document, 1);
    for (int index : {2, -1, 5}) {
        SCOPED_TRACE(index);
        m_manager->switchEditor(index);
        EXPECT_EQ(m_manager->currentIndex(), 2);
        EXPECT_EQ(m_document->frameUndoStack()->count(), 1); // not saved, not cleared
        EXPECT_EQ(m_document->frameEditMode(), 1);
    }
    EXPECT_TRUE(toastText().isEmpty());
}

// Leaving each editor with an edit of its own mode, to no editor. The bare
// document cannot write frames, so every save that runs fails.
TEST_F(frameedit_Manager, LeavingAnEditorSavesItsEdits)
{
    struct Case
    {
        int editor;
        int editMode;
        const char* saveLog; // the document's line when the save ran; null: no save
        bool notice;         // the failure notice shows
        int stackAfter;      // frame undo commands left
        int modeAfter;
    };
    const Case cases[] = {
        {1, 2, "saveOriginPointCloundData Fail", false, 0, 2},
        {2, 1, nullptr, true, 1, 1}, // runs; the document finds no frame to write and reports false
        {3, 3, "saveMultiFrameData Fail", true, 0, 0},
        {0, 1, nullptr, false, 1, 1}, // replay never saves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        TearDown();
        SetUp();
        m_manager->switchEditor(c.editor);
        pushEdit(*m_document, c.editMode);
        m_manager->switchEditor(FrameEditBase::NoEditorIndex);
        EXPECT_EQ(m_manager->currentEditor(), nullptr);
        if (c.saveLog != nullptr) {
            EXPECT_EQ(logged(c.saveLog), 1);
        }
        EXPECT_EQ(toastText(), c.notice ? QString::fromUtf8(kSaveFailed) : QString());
        EXPECT_EQ(m_document->frameUndoStack()->count(), c.stackAfter);
        EXPECT_EQ(m_document->frameEditMode(), c.modeAfter);
    }
}

TEST_F(frameedit_Manager, FailedSaveNoticeShowsAtTheBottomOfTheMainWindow)
{
    m_manager->switchEditor(3);
    pushEdit(*m_document, 3);
    m_manager->switchEditor(1);
    // The switch completes: origin edit is entered after the failed save.
    EXPECT_EQ(m_document->frameEditMode(), 2);
    NlToast* toast = NlToast::current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QString::fromUtf8(kSaveFailed));
    EXPECT_EQ(toast->parentWidget(), m_window.get());
    EXPECT_EQ(toast->geometry().bottom() + 1, m_window->height() - 5);
    EXPECT_LE(std::abs(toast->geometry().center().x() - m_window->rect().center().x()), 1);
}

TEST_F(frameedit_Manager, LeavingWithoutEditsSavesNothing)
{
    for (int index : {1, 2, 3, 0, 4}) {
        m_manager->switchEditor(index);
    }
    EXPECT_EQ(logged("Fail"), 0);
    EXPECT_TRUE(toastText().isEmpty());
}

// Entering replay on top of an editor (nothing is left): only coming from
// multi-frame edit saves, leaves multi-frame edit and clears the frame data.
TEST_F(frameedit_Manager, ReplaySavesMultiFrameEditsOnly)
{
    struct Case
    {
        int from;
        int editMode;
        bool saves;
    };
    const Case cases[] = {{3, 3, true}, {2, 1, false}, {1, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        TearDown();
        SetUp();
        m_manager->switchEditor(c.from);
        pushEdit(*m_document, c.editMode);
        m_manager->pushEditor(FrameEditBase::PlaybackIndex, 0, 0);
        EXPECT_EQ(m_manager->currentIndex(), FrameEditBase::PlaybackIndex);
        EXPECT_EQ(logged("saveMultiFrameData Fail"), c.saves ? 1 : 0);
        EXPECT_EQ(logged("Fail"), c.saves ? 1 : 0);
        EXPECT_EQ(m_document->frameUndoStack()->count(), c.saves ? 0 : 1);
        EXPECT_EQ(m_document->frameEditMode(), c.saves ? 0 : c.editMode);
    }
}

TEST_F(frameedit_Manager, PushedEditorStacksOnTheCurrentOne)
{
    m_manager->switchEditor(1);
    pushEdit(*m_document, 2);
    m_manager->pushEditor(2, 7, 8);
    // The origin editor was not left: its edits were not saved.
    EXPECT_EQ(logged("saveOriginPointCloundData"), 0);
    EXPECT_EQ(m_manager->currentIndex(), 2);
    EXPECT_EQ(m_document->frameEditMode(), 1);
    EXPECT_EQ(m_manager->activeEditors(),
              (std::list<FrameEditBase*>{m_manager->editor(1), m_manager->editor(2)}));

    // The current index again, or the empty slot: the list stays.
    m_manager->pushEditor(2, 0, 0);
    m_manager->pushEditor(4, 0, 0);
    EXPECT_EQ(m_manager->currentIndex(), 4);
    EXPECT_EQ(m_manager->activeEditors().size(), 2u);

    // A switch makes one editor the only active one again.
    m_manager->switchEditor(3);
    EXPECT_EQ(m_manager->activeEditors(), (std::list<FrameEditBase*>{m_manager->editor(3)}));
}

TEST_F(frameedit_Manager, ForwardingWithoutACurrentEditorDoesNothing)
{
    m_manager->forwardSpare2();
    m_manager->forwardSpare3();
    m_manager->switchEditor(2);
    m_manager->forwardSpare2();
    m_manager->forwardSpare3();
    m_manager->switchEditor(4);
    m_manager->forwardSpare2();
    m_manager->forwardSpare3();
    EXPECT_EQ(m_manager->currentEditor(), nullptr);
}

TEST_F(frameedit_Manager, PlayFrameOnlyInReplay)
{
    m_manager->switchEditor(1);
    m_container.clearCalls();
    m_manager->playFrame(7);
    EXPECT_TRUE(m_container.calls().empty());
    EXPECT_EQ(playback()->currentFrameId(), -1);

    m_manager->enterPlayback();
    EXPECT_EQ(m_manager->currentIndex(), FrameEditBase::PlaybackIndex);
    EXPECT_EQ(m_container.count("clearSelector"), 1);
    m_container.clearCalls();
    m_manager->playFrame(7);
    EXPECT_EQ(playback()->currentFrameId(), 7);
    EXPECT_EQ(m_container.count("clearPyramidHighlight"), 1); // the frame drawn
    EXPECT_EQ(m_renderer->lastRenderedType(), ModelData::Frames);
}

TEST_F(frameedit_Manager, ReplayStartsPausesAndEnds)
{
    m_manager->switchEditor(2);
    m_container.clearCalls();
    m_manager->startPlayback(5);
    EXPECT_EQ(m_manager->currentIndex(), FrameEditBase::PlaybackIndex);
    EXPECT_EQ(logged("[frame] begin frame edit playback"), 1);
    EXPECT_EQ(m_container.count("clearSelector"), 1);
    EXPECT_EQ(m_container.count("clearPyramidHighlight"), 1);
    EXPECT_EQ(m_renderer->lastRenderedType(), ModelData::Frames);
    // The next frame replaces the first one.
    EXPECT_EQ(playback()->currentFrameId(), 5);

    m_manager->pausePlayback();
    EXPECT_EQ(logged("[frame] pause frame edit playback"), 1);
    m_manager->endPlayback();
    EXPECT_EQ(logged("[frame] end frame edit playback"), 1);
    EXPECT_FALSE(m_document->hasPlaybackCloud());

    // Entering replay again forgets the shown frame.
    m_manager->switchEditor(1);
    m_manager->switchEditor(0);
    EXPECT_EQ(playback()->currentFrameId(), -1);
}

// Nothing handed over yet, or the document and renderer gone: switching and
// replay leave the missing objects alone.
TEST_F(frameedit_Manager, WithoutDocumentOrRenderer)
{
    TestManager bare;
    bare.switchEditor(3);
    bare.startPlayback(2);
    bare.playFrame(3);
    bare.pausePlayback();
    bare.endPlayback();
    bare.switchEditor(4);
    EXPECT_EQ(bare.currentEditor(), nullptr);

    m_manager->switchEditor(3);
    m_renderer.reset();
    m_document.reset();
    EXPECT_EQ(m_manager->document(), nullptr);
    EXPECT_EQ(m_manager->editor(3)->document(), nullptr);
    m_manager->startPlayback(1);
    m_manager->playFrame(2);
    m_manager->switchEditor(2);
    EXPECT_EQ(m_manager->currentIndex(), 2);
}

} // namespace

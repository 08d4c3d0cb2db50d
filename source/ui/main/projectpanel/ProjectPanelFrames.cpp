// The project panel's frame page: the frames of one scan, the frame-edit
// modes of its document as the user picks frames, replay of the scan frame
// by frame, deletion of frames and leaving the list with or without saving.
// The rules behind it are framerules:: (FrameListRules.h).
#include "ProjectPanel.h"

#include "AppContext.h"
#include "FrameInfoModel.h"
#include "FrameListInfo.h"
#include "LogRecord.h"
#include "ModelInfoTableView.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "NlTipButton.h"
#include "NlToast.h"
#include "ProjectNode.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"
#include "ScanFrameRemoveCommand.h"
#include "WaitingDialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The prompt lives in a function-local static, so it is built on first use and is one for the
// whole process. It is handed out by reference because setFrameQuitPrompt assigns through it and
// askFrameQuitQuestion reads it back.
ProjectPanel::FrameQuitPrompt& frameQuitPromptHolder()
{
    static ProjectPanel::FrameQuitPrompt prompt;
    return prompt;
}

// Returns a QMessageBox button code, which slotQuitFrameListBtnClicked passes to
// framerules::quitAnswer together with the same question. A prompt that has been set answers in
// place of the box, and its return value is then used as the button code, so it must come from the
// same set of codes.
int askFrameQuitQuestion(framerules::Question question)
{
    if (frameQuitPromptHolder()) {
        return frameQuitPromptHolder()(question);
    }
    // Any question other than DeleteAll gets the save wording, so the caller must sort out
    // Question::None first. The accepting button differs too: Ok for DeleteAll, Save otherwise;
    // Discard and Cancel are offered in both.
    const bool deleteAll = question == framerules::Question::DeleteAll;
    NlMessageBox box(deleteAll ? ProjectPanel::tr("删除全部帧数据") : ProjectPanel::tr("保存编辑"),
                     deleteAll ? ProjectPanel::tr("点击确定后将不保存该模型，模型删除后不可恢复")
                               : ProjectPanel::tr("当前帧数据已编辑，您是否要保存这些设置？"),
                     0, 0, nullptr);
    box.setObjectName(QStringLiteral("FrameListQuitBox"));
    if (deleteAll) {
        box.addButton(ProjectPanel::tr("确定"), QMessageBox::Ok);
    } else {
        box.addButton(ProjectPanel::tr("保存"), QMessageBox::Save);
    }
    box.addButton(ProjectPanel::tr("不保存"), QMessageBox::Discard);
    box.addButton(ProjectPanel::tr("取消"), QMessageBox::Cancel);
    return box.exec();
}

// The replay buttons' glyphs, drawn here: previous, stop, play, pause, next.
enum class Glyph
{
    Previous,
    Stop,
    Play,
    Pause,
    Next,
};

// Draws the glyph twice on a transparent 48 by 48 pixmap, light grey for the normal mode and dark
// grey for the disabled one. updatePlaybackButtons later takes the mode it wants out of the icon
// by hand, so both must be there even though the buttons are not disabled.
QIcon glyphIcon(Glyph glyph)
{
    QIcon icon;
    for (const auto& look : {std::make_pair(QIcon::Normal, QColor(230, 230, 230)),
                             std::make_pair(QIcon::Disabled, QColor(110, 110, 110))}) {
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.second);
        // The shapes are laid out around the middle of the pixmap, (24, 24). The two pause bars,
        // for example, cover x 14 to 21 and 27 to 34, which leaves a gap of 6 centred on 24, and
        // their y range 12 to 36 is centred on 24 as well.
        const QPolygonF right({QPointF(16, 12), QPointF(38, 24), QPointF(16, 36)});
        switch (glyph) {
        case Glyph::Play: painter.drawPolygon(right); break;
        case Glyph::Pause:
            painter.drawRect(QRectF(14, 12, 7, 24));
            painter.drawRect(QRectF(27, 12, 7, 24));
            break;
        case Glyph::Stop: painter.drawRoundedRect(QRectF(14, 14, 20, 20), 2, 2); break;
        case Glyph::Next:
            painter.drawPolygon(QPolygonF({QPointF(12, 12), QPointF(30, 24), QPointF(12, 36)}));
            painter.drawRect(QRectF(31, 12, 5, 24));
            break;
        case Glyph::Previous:
            painter.drawPolygon(QPolygonF({QPointF(36, 12), QPointF(18, 24), QPointF(36, 36)}));
            painter.drawRect(QRectF(12, 12, 5, 24));
            break;
        }
        // Painting is ended before the pixmap goes into the icon, so that the icon takes a
        // finished pixmap with no painter active on it.
        painter.end();
        icon.addPixmap(pixmap, look.first);
    }
    return icon;
}

QPushButton* makeReplayButton(QWidget* parent, const char* name, Glyph glyph)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(48, 40);
    button->setIcon(glyphIcon(glyph));
    button->setIconSize(QSize(24, 24));
    return button;
}

} // namespace

// The prompt is shared by all panels, not kept per instance. Setting an empty one brings the
// message box back.
void ProjectPanel::setFrameQuitPrompt(FrameQuitPrompt prompt)
{
    frameQuitPromptHolder() = std::move(prompt);
}

// ---- the page

QWidget* ProjectPanel::initFramePage()
{
    // Builds the widgets only. Their signals are tied in connectFramePage and their texts come
    // from retranslateFramePage, and both of these use the members created here, so this has to
    // run first.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("FrameListPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(16, 16, 16, 0);
    inner->setSpacing(0);

    auto* quitRow = new QHBoxLayout();
    m_quitFrameListButton = new QPushButton(page);
    m_quitFrameListButton->setObjectName(QStringLiteral("QuitFrameListBtn"));
    m_quitFrameListButton->setMaximumWidth(288);
    quitRow->addWidget(m_quitFrameListButton);
    quitRow->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    inner->addLayout(quitRow);

    inner->addSpacing(12);
    m_editPointCloudButton = new QPushButton(page);
    m_editPointCloudButton->setObjectName(QStringLiteral("EditPointCloud"));
    m_editPointCloudButton->setFixedSize(288, 40);
    m_editPointCloudButton->setEnabled(false);
    inner->addWidget(m_editPointCloudButton);

    inner->addSpacing(12);
    auto* showRow = new QHBoxLayout();
    m_showSelFramesLabel = new QLabel(page);
    m_showSelFramesLabel->setObjectName(QStringLiteral("ShowSelFrameLab"));
    m_showSelFramesLabel->setWordWrap(true);
    m_showSelFramesLabel->setEnabled(false);
    showRow->addWidget(m_showSelFramesLabel);
    showRow->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_showSelFramesButton = new QRadioButton(page);
    m_showSelFramesButton->setObjectName(QStringLiteral("ShowSelFramesBtn"));
    m_showSelFramesButton->setFixedSize(32, 16);
    // Radio buttons are auto-exclusive by default, which stops the checked one of a group from
    // being unchecked by a click. With that off, this one works as a plain on/off switch.
    m_showSelFramesButton->setAutoExclusive(false);
    m_showSelFramesButton->setEnabled(false);
    showRow->addWidget(m_showSelFramesButton);
    inner->addLayout(showRow);

    inner->addSpacing(24);
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("FrameListPage"));
    bar->setFixedHeight(40);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    // Flat buttons on the panel's background; a button that does nothing
    // now (stepping while replay runs, stop while stopped) shows a grey glyph
    // (updatePlaybackButtons).
    bar->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; border-radius: 4px; background-color: transparent; }"
        "QPushButton:hover { background-color: #4A4A4A; }"));
    m_previousFrameButton = makeReplayButton(bar, "PreviousFrameBtn", Glyph::Previous);
    m_stopFrameButton = makeReplayButton(bar, "StopFrameBtn", Glyph::Stop);
    m_playFrameButton = makeReplayButton(bar, "PlayFrameBtn", Glyph::Play);
    m_pauseFrameButton = makeReplayButton(bar, "PauseFrameBtn", Glyph::Pause);
    m_nextFrameButton = makeReplayButton(bar, "NextFrameBtn", Glyph::Next);
    // Play and pause share one place in the bar. Index 0 is play, index 1 is pause;
    // slotPlayFrameBtnClicked shows 1 and stopFramePlayback goes back to 0. While replay is paused
    // the pause button stays in place and serves to resume.
    m_replayButtons = new QStackedLayout();
    m_replayButtons->setContentsMargins(0, 0, 0, 0);
    m_replayButtons->setSizeConstraint(QLayout::SetMaximumSize);
    m_replayButtons->addWidget(m_playFrameButton);
    m_replayButtons->addWidget(m_pauseFrameButton);
    m_replayButtons->setCurrentIndex(0);
    barRow->addWidget(m_previousFrameButton);
    barRow->addStretch();
    barRow->addWidget(m_stopFrameButton);
    barRow->addStretch();
    barRow->addLayout(m_replayButtons);
    barRow->addStretch();
    barRow->addWidget(m_nextFrameButton);
    inner->addWidget(bar);
    inner->addSpacing(8);
    column->addLayout(inner);

    m_frameTable = new FrameInfoTableView(page);
    m_frameTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_frameTable->setFocusPolicy(Qt::NoFocus);
    m_frameModel = new FrameInfoModel(this);
    // Setting a model gives the view a new selection model. connectFramePage connects to that
    // selection model, so a later setModel call would leave slotFrameSelectChanged tied to the old
    // one.
    m_frameTable->setModel(m_frameModel);
    m_frameTable->setMouseEnabled(1);
    m_frameTable->setupColumns();
    column->addWidget(m_frameTable, 1);
    updatePlaybackButtons();
    return page;
}

void ProjectPanel::connectFramePage()
{
    if (QWidget* window = appctx::mainWindow()) {
        // The main window is known here only as a QWidget, so the signal is looked up by name. A
        // window without it is left alone instead of producing a failed connect at run time.
        if (window->metaObject()->indexOfSignal("sigEnterMultiFrameEdit()") >= 0) {
            connect(window, SIGNAL(sigEnterMultiFrameEdit()), this, SLOT(slotEnterMultiFrameEdit()));
        }
    }
    connect(m_modelTable, SIGNAL(sigFrameBtnClicked(std::shared_ptr<void>)), this,
            SLOT(slotFrameBtnClicked(std::shared_ptr<void>)));
    connect(m_quitFrameListButton, &QPushButton::clicked, this, &ProjectPanel::slotQuitFrameListBtnClicked);
    connect(m_showSelFramesButton, &QRadioButton::clicked, this, &ProjectPanel::slotShowSelFramesOnly);
    connect(m_playFrameButton, &QPushButton::clicked, this, &ProjectPanel::slotPlayFrameBtnClicked);
    connect(m_pauseFrameButton, &QPushButton::clicked, this, &ProjectPanel::slotPauseFrameBtnClicked);
    connect(m_previousFrameButton, &QPushButton::clicked, this, &ProjectPanel::slotPreviousFrameTriggered);
    connect(m_nextFrameButton, &QPushButton::clicked, this, &ProjectPanel::slotNextFrameTriggered);
    connect(m_stopFrameButton, &QPushButton::clicked, this, &ProjectPanel::slotStopFrameBtnClicked);
    connect(&m_replayTimer, &QTimer::timeout, this, &ProjectPanel::slotPlayFrameTimerTimeout);
    // A pick of several frames passes through two of these connections. selectionChanged reaches
    // slotFrameSelectChanged, which only notes that a multi-frame pick is pending; sigItemSelected
    // then reaches slotMultiFrameSelected, which does the extraction.
    connect(m_frameTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProjectPanel::slotFrameSelectChanged);
    connect(m_frameTable, &FrameInfoTableView::sigItemDeleted, this, &ProjectPanel::slotFrameDeleted);
    connect(m_frameTable, &FrameInfoTableView::sigItemSelected, this, &ProjectPanel::slotMultiFrameSelected);
    connect(m_editPointCloudButton, &QPushButton::clicked, this, &ProjectPanel::slotEditPointCloudBtnClicked);
}

void ProjectPanel::retranslateFramePage()
{
    m_showSelFramesLabel->setText(tr("仅渲染选中的帧"));
    m_playFrameButton->setToolTip(tr("播放扫描过程"));
    m_editPointCloudButton->setText(tr("编辑整体点云"));
    // The replay buttons show icons only: their names for assistive tools.
    m_previousFrameButton->setAccessibleName(tr("上一帧"));
    m_nextFrameButton->setAccessibleName(tr("下一帧"));
    m_stopFrameButton->setAccessibleName(tr("停止播放"));
    m_playFrameButton->setAccessibleName(tr("播放扫描过程"));
    m_pauseFrameButton->setAccessibleName(tr("暂停"));
    // The pause button's tooltip depends on the replay state, so it is set there and has to be
    // refreshed after a language change too.
    updatePlaybackButtons();
}

// ---- what the operations work on

ScanDocument* ProjectPanel::frameDocument() const
{
    // The document is looked up afresh on each call and not cached. m_frameNode is what marks the
    // list as open: while it is empty this returns null, and the operations below then skip their
    // document work. A document that is not a ScanDocument also gives null.
    NaloProjectManager* manager = appctx::currentProjectManager();
    if (!m_frameNode || manager == nullptr) {
        return nullptr;
    }
    return qobject_cast<ScanDocument*>(manager->findDocument(m_frameNode));
}

// Gives the renderer that is current at the moment of the call, or null if it is of another class.
// Callers ask again after anything that may change the display and test the result.
ScanEditRenderer* ProjectPanel::frameRenderer() const
{
    return m_frame != nullptr ? qobject_cast<ScanEditRenderer*>(m_frame->currentRenderer()) : nullptr;
}

void ProjectPanel::applyColorDisplay(bool on)
{
    QWidget* window = appctx::mainWindow();
    if (window != nullptr && window->metaObject()->indexOfMethod("applyColorDisplay(bool)") >= 0) {
        QMetaObject::invokeMethod(window, "applyColorDisplay", Q_ARG(bool, on));
    }
}

// selectedRows(4) gives one index for each row selected across all its columns. The selection
// model does not promise row order, so the rows are sorted: picks made as 7, 2, 5 come back as 2,
// 5, 7. Stepping relies on this when it takes the first or last entry.
QList<int> ProjectPanel::selectedFrameRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_frameTable->selectionModel()->selectedRows(4)) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Row numbers and frame ids differ once a frame has been left out of the list. If frame 1 of five
// is missing, rows 0 to 3 hold the ids 0, 2, 3, 4. The list built here has the id of row n at
// position n, and the rule searches in that.
QList<int> ProjectPanel::rowsOfFrameIds(const QList<int>& frameIds) const
{
    if (frameIds.isEmpty() || frameDocument() == nullptr) {
        return {};
    }
    QList<int> rowIds;
    for (const nl::FrameListInfo& frame : m_frameModel->frames()) {
        rowIds.append(static_cast<int>(frame.frameId));
    }
    return framerules::rowsOfFrameIds(rowIds, frameIds);
}

// Returns 0 when there is nothing to save, 1 after a save and -1 when it failed. canUndoFrame
// serves as the sign of unsaved edits, so the state of the undo stack decides whether anything is
// written. The caller picks the kind of save from the mode in which the edits were made.
int ProjectPanel::saveFrameEdits(ScanDocument* document, framerules::Save save)
{
    if (document == nullptr || !document->canUndoFrame()) {
        return 0;
    }
    const bool ok = NaloUtil::runWithLoopDialog(tr("保存编辑"), tr("正在保存文件，请稍等..."),
                                                [document, save](CommonLoopProcessDialog*) {
                                                    bool saved = false;
                                                    switch (save) {
                                                    case framerules::Save::FrameData:
                                                        saved = document->saveFrameData();
                                                        break;
                                                    case framerules::Save::OriginData:
                                                        saved = document->saveOriginPointCloudData();
                                                        break;
                                                    case framerules::Save::MultiFrameData:
                                                        saved = document->saveMultiFrameData();
                                                        break;
                                                    case framerules::Save::None: break;
                                                    }
                                                    // The preview is rebuilt only from data that was
                                                    // really written; after a failed save the old
                                                    // preview stays.
                                                    if (saved) {
                                                        document->updatePreviewCache();
                                                    }
                                                    return saved;
                                                });
    // The multi-frame edit closes after its save, here on the GUI thread
    // where the renderer reads its cloud.
    if (save == framerules::Save::MultiFrameData) {
        // This runs whether or not the save worked, so after a MultiFrameData save the document
        // has left the frame edit in both cases. A caller that wants to go on editing has to enter
        // a mode again.
        document->exitFrameEdit();
    }
    return ok ? 1 : -1;
}

// ---- opening the list

void ProjectPanel::slotFrameBtnClicked(std::shared_ptr<void> node)
{
    // The frame button does nothing while the table serves feature or marker alignment, so the
    // displayed model is not swapped in the middle of an alignment.
    const int tableMode = m_modelTable->modelTableMode();
    if (tableMode == nlPrj::FeatureAlignMode || tableMode == nlPrj::MarkerAlignMode) {
        return;
    }
    // The signal carries an untyped pointer and the static cast does not check it, so the sender
    // must pass a ProjectNode. Null is allowed and ends below with no document.
    const std::shared_ptr<nl::ProjectNode> projectNode = std::static_pointer_cast<nl::ProjectNode>(node);
    NaloProjectManager* manager = appctx::currentProjectManager();
    auto* document =
        projectNode && manager != nullptr ? qobject_cast<ScanDocument*>(manager->findDocument(projectNode)) : nullptr;
    if (document == nullptr || !document->hasOriginPointCloud()) {
        return;
    }
    slotExitBatchProcess();
    // The scan has to be on display before the renderer is asked for, because frameRenderer
    // returns whatever is current. Without this step it could return the renderer of another
    // model, or null.
    if (m_frame != nullptr) {
        m_frame->disPlayEditModel(projectNode);
    }
    ScanEditRenderer* renderer = frameRenderer();
    if (renderer == nullptr) {
        return;
    }
    document->resetFrameData();
    m_showSelFramesButton->setEnabled(false);
    setShowSelFramesChecked(false);
    slotShowSelFramesOnly(false);

    // The frame id of a row is the frame's place in the scan.
    std::vector<nl::FrameListInfo> infos;
    document->frameListInfos(infos);
    QList<nl::FrameListInfo> kept;
    // The id is the index in the unfiltered list, while the row is the place among the kept
    // entries. With flags 1, 0, 1 the kept rows 0 and 1 get the ids 0 and 2, and an unnamed second
    // row is called 帧2, not 帧1.
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].flag == 0) {
            continue;
        }
        nl::FrameListInfo row = infos[i];
        row.frameId = static_cast<int>(i);
        if (row.name.empty()) {
            row.name = tr("帧%1").arg(static_cast<int>(i)).toStdString();
        }
        kept.append(row);
    }
    if (kept.isEmpty()) {
        return;
    }
    // From here frameDocument finds the scan, which the steps below depend on. The node is set
    // only after the checks have passed and is reset if the preview cannot be built, so that the
    // page never counts as open without its rows.
    m_frameNode = projectNode;
    setFrameEditButtonsEnabled(false);
    if (!NaloUtil::runWithLoopDialog(tr("关键帧编辑"), tr("正在处理") + QStringLiteral("..."),
                                     [document](CommonLoopProcessDialog*) {
                                         document->updatePreviewCache();
                                         return true;
                                     })) {
        m_frameNode.reset();
        return;
    }
    if (manager->isModified()) {
        manager->saveProject();
    }
    m_frameModel->setFrames(kept);
    // The name is cut to 260 pixels, which leaves 28 of the button's maximum width of 288 for its
    // padding.
    m_quitFrameListButton->setText(m_quitFrameListButton->fontMetrics().elidedText(
        QString::fromStdString(projectNode->name()), Qt::ElideRight, 260));
    m_frameTable->setupColumns();
    m_pages->setCurrentIndex(FramePage);
    emit sigEnterFrameMode();
    m_propertyWidget->hide();
    m_propertyTitle->hide();
    m_propertyHelp->hide();
    // Puts the document into whole-cloud editing with no row selected, the state in which the list
    // starts. It needs m_frameNode and the new rows, so it comes after both.
    slotEditPointCloudBtnClicked();
    if (ScanEditRenderer* shown = frameRenderer()) {
        shown->setFrameFlag(!m_showSelFramesButton->isChecked());
        shown->load(ModelData::Frames, true, false);
        shown->setCurrentGeode(shown->shownGeode());
    }
    emit sigEnterOriginEdit();
}

// ---- whole-cloud editing

void ProjectPanel::slotEditPointCloudBtnClicked()
{
    // The selection is cleared before replay is stopped. While replay runs m_isPause is false, so
    // slotFrameSelectChanged ignores the clearing; after the stop it would handle it as a user's
    // change.
    m_frameTable->clearSelection();
    stopFramePlayback();
    switchToOriginEdit();
    // The buttons are switched off only now because clearing the selection may have run
    // slotFrameSelectChanged, which switches them on.
    setFrameEditButtonsEnabled(false);
    if (ScanEditRenderer* renderer = frameRenderer()) {
        renderer->endSelect();
        renderer->clearFrameGeodes();
        renderer->clearContainerSelection();
        renderer->setCurrentGeode(renderer->shownGeode());
        renderer->render(ModelData::Frames);
    }
    applyColorDisplay(true);
    emit sigEnterOriginEdit();
}

// Mode 2 of the document is whole-cloud editing, 1 a single frame, 3 several frames and 0 none of
// them. Being in mode 2 already ends the call at once, so repeated clicks neither save nor clear
// anything.
void ProjectPanel::switchToOriginEdit()
{
    ScanDocument* document = frameDocument();
    if (document == nullptr || document->frameEditMode() == 2) {
        return;
    }
    m_frameTable->setDelegateMode(1);
    m_showSelFramesButton->setEnabled(false);
    setShowSelFramesChecked(false);
    slotShowSelFramesOnly(false);
    // The mode is read before the new one is entered because it decides which data the edits
    // belong to. The save also has to come before clearFrameData, which drops the frame data being
    // left. If it fails, the user sees a toast and the switch goes on.
    if (saveFrameEdits(document, framerules::saveForStep(framerules::SaveStep::ToOriginEdit, document->frameEditMode())) < 0) {
        NlToast::showToast(tr("删除数据失败"), appctx::mainWindow(), 4, 2000);
    }
    document->clearFrameData(false);
    document->enterOriginPointCloudEdit();
}

// ---- picking frames

void ProjectPanel::slotFrameSelectChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // While the flag is false one selection change is swallowed and the flag arms itself again.
    // Code that clears the selection itself uses this to keep its own change from being taken for
    // a user's pick.
    if (!m_selectionArmed) {
        m_selectionArmed = true;
        return;
    }
    // During running replay the rows are moved by the timer, which draws the frames itself.
    // Handling those changes here as well would switch modes and draw each frame a second time.
    if (!m_isPause || (selected.isEmpty() && deselected.isEmpty())) {
        return;
    }
    NL_INFO << "[frame] selected size: " << selected.indexes().size()
            << ", unselected size: " << deselected.indexes().size();
    ScanDocument* document = frameDocument();
    NaloRenderer* renderer = m_frame != nullptr ? m_frame->currentRenderer() : nullptr;
    if (document == nullptr || renderer == nullptr) {
        return;
    }
    const int mode = document->frameEditMode();
    // endSelect runs with the document in mode 0, so anything it reaches there sees no edit mode.
    // The real mode is put back right after, because the switches below choose their save by it.
    document->setFrameEditMode(0);
    renderer->endSelect();
    document->setFrameEditMode(mode);
    if (mode == 2) {
        // Coming from whole-cloud editing, no frames are extracted yet. With the memory emptied,
        // the next multi-frame pick is compared with nothing and not with an old selection.
        m_rememberedSelection.clear();
    }
    const QList<int> rows = selectedFrameRows();
    setFrameEditButtonsEnabled(true);
    if (rows.size() == 1) {
        m_currentFrameIndex = m_frameModel->index(rows.first(), 4);
        m_rememberedSelection.clear();
        switchToSingleFrameEdit();
        showSingleFrame(m_currentFrameIndex);
        emit sigEnterSingleFrameEdit();
        applyColorDisplay(true);
    } else if (rows.size() > 1) {
        // Only a mark is set here. The extraction waits for slotMultiFrameSelected, which reads
        // the rows as they stand then, so several selection changes before that signal cost one
        // extraction and not one each.
        m_multiSelectionPending = true;
    } else {
        if (ScanEditRenderer* scanRenderer = frameRenderer()) {
            scanRenderer->clearFrameGeodes();
        }
        renderer->clearContainerSelection();
        applyColorDisplay(true);
    }
}

// Saves what the mode being left has edited and puts the document into mode 1. Returns false, with
// nothing changed, if there is no document or it is in that mode already; stepping from one single
// frame to the next therefore saves nothing here.
bool ProjectPanel::switchToSingleFrameEdit()
{
    ScanDocument* document = frameDocument();
    if (document == nullptr || document->frameEditMode() == 1) {
        return false;
    }
    const int mode = document->frameEditMode();
    m_frameTable->setDelegateMode(0);
    m_showSelFramesButton->setEnabled(true);
    // Coming from no mode or from the whole cloud, the view is narrowed to the selected frames
    // unless m_selectedFromView is set. Coming from mode 3, the switch keeps the user's setting.
    if (mode == 0 || mode == 2) {
        const bool only = !m_selectedFromView;
        setShowSelFramesChecked(only);
        slotShowSelFramesOnly(only);
    }
    m_selectedFromView = false;
    if (mode == 2 || mode == 3) {
        const int saved = saveFrameEdits(document, framerules::saveForStep(framerules::SaveStep::ToSingleFrameEdit, mode));
        // saveFrameEdits takes undo entries as unsaved edits, so entries left from the old mode
        // would be saved later as edits of the new one. The frame data is dropped only after a
        // real save (1); with nothing to save (0) it stays.
        document->clearFrameUndoStack();
        if (saved > 0) {
            document->clearFrameData(false);
        }
    }
    document->enterFrameEdit();
    return true;
}

// Replaces the drawn frames with the one in the given row. Column 4 of the model holds the frame
// id, and the geode to edit is named after that id, not after the row.
void ProjectPanel::showSingleFrame(const QModelIndex& index)
{
    ScanEditRenderer* renderer = frameRenderer();
    if (!m_isPause || !index.isValid() || renderer == nullptr) {
        return;
    }
    renderer->clearFrameGeodes();
    const int frameId = m_frameModel->index(index.row(), 4).data().toInt();
    // The camera goes to the frame once its points are in its geode: framed
    // while the geode is still empty, the view would close in on nothing.
    renderer->drawFrames({frameId}, false, true);
    renderer->render(ModelData::Frames);
    if (m_focusFrame) {
        renderer->drawFrames({frameId}, true, true);
    }
    renderer->setCurrentGeode(renderer->frameGeodeName(frameId));
    // m_focusFrame holds for one display only. selectClickedFrames and slotFrameDeleted clear it
    // to leave the camera where it is, and the next frame shown moves the camera again.
    m_focusFrame = true;
    emit sigEnterSingleFrameEdit();
}

// Second half of a multi-frame pick. It does nothing unless slotFrameSelectChanged has set the
// pending mark, and it drops the mark if the selection has shrunk to one row or none by now.
void ProjectPanel::slotMultiFrameSelected()
{
    if (!m_multiSelectionPending) {
        return;
    }
    const QList<int> rows = selectedFrameRows();
    if (rows.size() <= 1) {
        m_multiSelectionPending = false;
        return;
    }
    // The document gets only the difference to the last multi-frame pick. If rows 2, 3, 5 were
    // remembered and 3, 5, 8 are selected now, row 8 is added and row 2 removed. Rows are compared
    // here and turned into frame ids afterwards.
    const framerules::SelectionChange change = framerules::selectionChange(m_rememberedSelection, rows);
    m_rememberedSelection = rows;
    auto idsOf = [this](const QList<int>& list) {
        QList<int> ids;
        for (int row : list) {
            ids.append(m_frameTable->frameIdOfRow(row));
        }
        return ids;
    };
    QList<int> kept = idsOf(change.kept);
    QList<int> added = idsOf(change.added);
    QList<int> removed = idsOf(change.removed);
    if (ScanDocument* document = frameDocument()) {
        if (document->frameEditMode() != 3) {
            switchToMultiFrameEdit(true);
        } else if (document->isModified()) {
            // Edited frames must be written before the set changes, and after the restart the
            // extraction is empty. So nothing is left to remove and all rows count as added: going
            // from rows 2, 3 to 2, 3, 5 sends three ids here, where an unedited set would send
            // one.
            restartMultiFrameExtraction();
            removed.clear();
            added = idsOf(rows);
        }
        WaitingDialog dialog(appctx::mainWindow(), QString());
        NaloUtil::asyncProcessing<WaitingDialog>(&dialog, [document, added, removed](WaitingDialog*) {
            NL_INFO << "extractMultiFrame select: " << added.size() << " unselectIDs: " << removed.size();
            document->applyMultiFrameChanges(added, removed);
            NL_INFO << "extractMultiFrame end";
            return true;
        });
        if (ScanEditRenderer* renderer = frameRenderer()) {
            renderer->clearFrameGeodes();
            renderer->clearContainerSelection();
            // The clearing just above also drops the selection of frames that stay picked, so the
            // kept ones are selected again.
            renderer->selectFramePyramids(kept);
            renderer->render(ModelData::Frames);
        }
    }
    m_multiSelectionPending = false;
    applyColorDisplay(true);
}

// A pick of rows passes true, the main window's signal passes false. With false an open
// multi-frame edit is left as it is. As in the other switches, the old mode's edits are saved
// before the new mode is entered, and frame data is cleared only if something was written.
void ProjectPanel::switchToMultiFrameEdit(bool forSelection)
{
    ScanDocument* document = frameDocument();
    if (document == nullptr) {
        return;
    }
    const int mode = document->frameEditMode();
    if (mode == 3 && !forSelection) {
        return;
    }
    m_frameTable->setDelegateMode(0);
    const int saveMode = framerules::multiFrameSaveMode(mode, forSelection);
    if (saveMode != 0 && saveFrameEdits(document, framerules::saveForMode(saveMode)) > 0) {
        document->clearFrameData(false);
    }
    document->enterMultiFrameEdit(forSelection);
}

void ProjectPanel::slotEnterMultiFrameEdit()
{
    switchToMultiFrameEdit(false);
}

void ProjectPanel::closeMultiFrameEdit()
{
    ScanDocument* document = frameDocument();
    if (document == nullptr || document->frameEditMode() != 3) {
        return;
    }
    saveFrameEdits(document, framerules::saveForStep(framerules::SaveStep::CloseMultiFrame, 3));
    document->clearFrameData(false);
    // Needed when there was nothing to save: saveFrameEdits then returns before it reaches its own
    // exitFrameEdit, and the document would stay in mode 3.
    document->exitFrameEdit();
}

// Writes the edits, leaves the mode, rebuilds the preview and enters the mode again. The preview
// comes after the save so that the new extraction starts from the edited points. No frame is
// extracted afterwards; slotMultiFrameSelected has to send the whole selection again.
void ProjectPanel::restartMultiFrameExtraction()
{
    ScanDocument* document = frameDocument();
    if (document == nullptr) {
        return;
    }
    document->saveMultiFrameData();
    document->clearFrameData(false);
    document->exitFrameEdit();
    NaloUtil::runWithLoopDialog(tr("关键帧编辑"), tr("正在处理") + QStringLiteral("..."),
                                [document](CommonLoopProcessDialog*) {
                                    document->updatePreviewCache();
                                    return true;
                                });
    document->enterMultiFrameEdit(false);
}

void ProjectPanel::slotShowSelFramesOnly(bool on)
{
    if (ScanEditRenderer* renderer = frameRenderer()) {
        renderer->endSelect();
        // The renderer's flag is the reverse of the switch: true shows frames beyond the selected
        // ones, so an unchecked switch sets it.
        renderer->setFrameFlag(!on);
        renderer->render(ModelData::Frames);
    }
    applyColorDisplay(true);
}

// setChecked does not emit clicked, the signal slotShowSelFramesOnly is connected to. Callers
// therefore call that slot themselves with the same value, or the view would not follow the
// button.
void ProjectPanel::setShowSelFramesChecked(bool on)
{
    m_showSelFramesButton->setChecked(on);
}

void ProjectPanel::setFrameEditButtonsEnabled(bool on)
{
    m_editPointCloudButton->setEnabled(on);
    m_showSelFramesLabel->setEnabled(on);
    m_showSelFramesButton->setEnabled(on);
}

void ProjectPanel::clearFrameSelection()
{
    m_selectionArmed = false;
    m_frameTable->clearSelection();
    // The flag is set by hand because clearing an empty selection emits no change. Left false, it
    // would swallow the user's next pick.
    m_selectionArmed = true;
    m_selectedFromView = false;
}

// ---- frames picked in the view

void ProjectPanel::selectFramesOfPoints(const std::vector<int>& indexes)
{
    // Picking frames through points works only in whole-cloud editing, mode 2. The indexes go into
    // a set, so a point given twice counts once.
    ScanDocument* document = frameDocument();
    if (document == nullptr || document->frameEditMode() != 2 || indexes.empty()) {
        return;
    }
    std::vector<int> frames;
    document->chosenPointFrames(std::set<int>(indexes.begin(), indexes.end()), frames);
    if (frames.empty()) {
        return;
    }
    const QList<int> rows = rowsOfFrameIds(QList<int>(frames.begin(), frames.end()));
    if (rows.isEmpty()) {
        return;
    }
    m_selectionArmed = false;
    m_frameTable->clearSelection();
    m_selectionArmed = true;
    m_selectedFromView = false;

    m_frameTable->setSelectionMode(QAbstractItemView::MultiSelection);
    bool loaded = false;
    QItemSelection selection;
    for (int row : rows) {
        // The call stands on the left of the || on purpose: with loaded first, the rows after the
        // first newly loaded one would no longer be loaded at all.
        loaded = m_frameTable->ensureRowLoaded(row) || loaded;
        selection.select(m_frameModel->index(row, 0), m_frameModel->index(row, m_frameModel->columnCount() - 1));
    }
    // One selection change for all rows; it is handled as a pick of them.
    m_frameTable->selectionModel()->select(selection, QItemSelectionModel::Select);
    const QModelIndex first = m_frameModel->index(rows.first(), 0);
    if (loaded) {
        // When rows had to be loaded, scrolling waits 100 ms. A persistent index is used because
        // rows can be removed in that time; it follows its row or turns invalid, which the lambda
        // checks.
        QPersistentModelIndex target(first);
        QTimer::singleShot(100, this, [this, target] {
            if (target.isValid()) {
                m_frameTable->scrollTo(target, QAbstractItemView::PositionAtTop);
            }
        });
    } else {
        m_frameTable->scrollTo(first, QAbstractItemView::PositionAtTop);
    }
    m_frameTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_selectionArmed = true;
    m_selectedFromView = true;
}

void ProjectPanel::selectClickedFrames(const QList<int>& frameIds)
{
    if (frameDocument() == nullptr || frameIds.isEmpty()) {
        return;
    }
    // The work is put off to the next pass of the event loop, after the click in the view has been
    // handled, and the rows are looked up then.
    QTimer::singleShot(0, this, [this, frameIds] {
        for (int row : rowsOfFrameIds(frameIds)) {
            m_frameTable->ensureRowLoaded(row);
            m_focusFrame = false;
            const QAbstractItemView::SelectionMode mode = m_frameTable->selectionMode();
            // In single selection each selectRow replaces the one before, so with several ids each
            // row is picked in turn and the last one stays selected. The table's own mode is put
            // back after each row.
            m_frameTable->setSelectionMode(QAbstractItemView::SingleSelection);
            m_frameTable->selectRow(row);
            m_frameTable->setSelectionMode(mode);
        }
    });
}

// ---- replay

void ProjectPanel::slotPlayFrameBtnClicked()
{
    if (m_frameTable->frameCount() == 0) {
        return;
    }
    clearFrameSelection();
    m_frameTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row 0 is selected while m_isPause still lets slotFrameSelectChanged act. It is handled like
    // a user's pick: the document goes to single-frame editing, and edits of a whole-cloud or
    // multi-frame mode are saved before replay starts.
    m_frameTable->selectRowAndPress(0);
    // That switch to single-frame editing may have narrowed the view to the selected frames, so
    // the setting is turned off after the pick and not before it.
    setShowSelFramesChecked(false);
    slotShowSelFramesOnly(false);
    m_isPlaying = true;
    m_isPause = false;
    updatePlaybackButtons();
    m_replayButtons->setCurrentIndex(1);
    emit sigExitFrameEdit();
    if (ScanDocument* document = frameDocument()) {
        // The replay position is the table's current row, not a counter of its own. A click into
        // the table would move it, so the mouse is off until replay pauses or stops.
        m_frameTable->setMouseEnabled(0);
        const int first = m_frameTable->frameIdOfRow(0);
        document->beginFramePlayback();
        document->selectFrame(first);
        if (ScanEditRenderer* renderer = frameRenderer()) {
            renderer->endSelect();
            renderer->clearFrameGeodes();
            renderer->drawFrames({first}, false, true);
            renderer->render(ModelData::Frames);
            renderer->drawFrames({first}, true, true);
        }
    }
    NL_INFO << "timer start";
    // One step every 160 ms is about 6 frames a second.
    m_replayTimer.start(160);
}

// Moves one row on and swaps the drawn frame: at row 4 the geode of row 4 is removed and that of
// row 5 drawn. The ids come from the table because rows and frame ids can differ. At the end
// replay stops by itself.
void ProjectPanel::slotPlayFrameTimerTimeout()
{
    const int row = m_frameTable->currentIndex().row();
    if (framerules::replayEnds(m_frameTable->frameCount(), row)) {
        stopFramePlayback();
        applyColorDisplay(true);
        return;
    }
    m_frameTable->selectRowAndPress(row + 1);
    const int oldId = m_frameTable->frameIdOfRow(row);
    const int newId = m_frameTable->frameIdOfRow(row + 1);
    if (ScanDocument* document = frameDocument()) {
        document->selectFrame(newId);
        if (ScanEditRenderer* renderer = frameRenderer()) {
            renderer->removeFrameGeodes({oldId});
            renderer->drawFrames({newId}, true, false);
            renderer->setCurrentGeode(renderer->frameGeodeName(newId));
            renderer->render(ModelData::Frames);
        }
    }
}

// Pauses and resumes with the same button; m_isPlaying stays true in both cases. A pause gives
// back the mouse and extended selection, so frames can be picked and edited before replay goes on.
void ProjectPanel::slotPauseFrameBtnClicked()
{
    m_isPause = !m_isPause;
    updatePlaybackButtons();
    if (m_isPause) {
        NL_INFO << "timer stop";
        m_replayTimer.stop();
        emit sigEnterSingleFrameEdit();
        m_frameTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
        applyColorDisplay(true);
    } else {
        emit sigExitFrameEdit();
        if (ScanEditRenderer* renderer = frameRenderer()) {
            renderer->endSelect();
            renderer->clearFrameGeodes();
        }
        // Frames may have been edited together during the pause. That edit is saved and closed
        // before the timer starts, so no replay step runs while the document is in multi-frame
        // mode.
        closeMultiFrameEdit();
        NL_INFO << "timer start";
        m_replayTimer.start(160);
        m_frameTable->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    m_frameTable->setMouseEnabled(m_isPause ? 1 : 0);
}

void ProjectPanel::slotStopFrameBtnClicked()
{
    if (!m_isPlaying) {
        return;
    }
    // Replay must be stopped before row 0 is picked: stopping sets m_isPause, and only then does
    // slotFrameSelectChanged show the first frame. Single selection makes this pick replace the
    // selection; extended selection is put back for the user.
    stopFramePlayback();
    if (m_frameTable->frameCount() > 0) {
        m_frameTable->setSelectionMode(QAbstractItemView::SingleSelection);
        m_frameTable->clearSelection();
        m_frameTable->selectRowAndPress(0);
        m_frameTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
}

// Mouse and selection mode are restored even if no replay is on, so this may be called at any
// time. The two flags have three states: playing is m_isPlaying true with m_isPause false, paused
// is both true, and stopped is m_isPlaying false with m_isPause true.
void ProjectPanel::stopFramePlayback()
{
    m_frameTable->setMouseEnabled(1);
    m_frameTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (!m_isPlaying) {
        return;
    }
    NL_INFO << "timer stop";
    m_replayTimer.stop();
    m_replayButtons->setCurrentIndex(0);
    m_isPlaying = false;
    m_isPause = true;
    updatePlaybackButtons();
    if (ScanDocument* document = frameDocument()) {
        document->endFramePlayback();
    }
    if (ScanEditRenderer* renderer = frameRenderer()) {
        renderer->render(ModelData::Frames);
    }
    emit sigEnterSingleFrameEdit();
}

void ProjectPanel::updatePlaybackButtons()
{
    m_pauseFrameButton->setToolTip(m_isPause ? tr("播放扫描过程") : tr("暂停"));
    for (QPushButton* button : {m_nextFrameButton, m_previousFrameButton, m_pauseFrameButton}) {
        // Style sheet rules that test a property are not applied again when the property changes,
        // hence the repolish after each one.
        button->setProperty("isPause", m_isPause);
        repolish(button);
    }
    m_stopFrameButton->setProperty("isPlaying", m_isPlaying);
    repolish(m_stopFrameButton);
    // The grey glyphs of the buttons that do nothing now.
    const auto glyphMode = [](bool active) { return active ? QIcon::Normal : QIcon::Disabled; };
    // The buttons stay enabled and only look grey; their slots turn the click away by the same
    // flags. Stepping needs m_isPause, which also holds when stopped, and stop needs m_isPlaying.
    m_previousFrameButton->setIcon(glyphIcon(Glyph::Previous).pixmap(24, 24, glyphMode(m_isPause)));
    m_nextFrameButton->setIcon(glyphIcon(Glyph::Next).pixmap(24, 24, glyphMode(m_isPause)));
    m_stopFrameButton->setIcon(glyphIcon(Glyph::Stop).pixmap(24, 24, glyphMode(m_isPlaying)));
}

// ---- stepping

void ProjectPanel::slotNextFrameTriggered()
{
    // Steps on from the last selected row, while the previous button starts from the first. With
    // rows 2, 5, 7 selected, next is counted from 7 and previous from 2. With no selection the
    // rule gets -1 for the current row.
    const int count = m_frameTable->frameCount();
    if (!m_isPause || count == 0) {
        return;
    }
    const QList<int> rows = selectedFrameRows();
    if (rows.isEmpty()) {
        m_frameTable->selectRowAndPress(framerules::nextRow(count, -1));
        return;
    }
    const int target = framerules::nextRow(count, rows.last());
    // A pick in single selection replaces a selection of several rows. Extended selection is
    // restored at once because the user needs it to pick more than one frame.
    m_frameTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_frameTable->selectRowAndPress(target);
    m_frameTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void ProjectPanel::slotPreviousFrameTriggered()
{
    const int count = m_frameTable->frameCount();
    if (!m_isPause || count == 0) {
        return;
    }
    const QList<int> rows = selectedFrameRows();
    if (rows.isEmpty()) {
        m_frameTable->selectRowAndPress(framerules::previousRow(count, -1));
        return;
    }
    const int target = framerules::previousRow(count, rows.first());
    m_frameTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_frameTable->selectRowAndPress(target);
    m_frameTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// ---- deleting frames

void ProjectPanel::slotFrameDeleted(const QModelIndex& index)
{
    if (isFramePlaying() || !index.isValid()) {
        return;
    }
    ScanDocument* document = frameDocument();
    if (document == nullptr || frameRenderer() == nullptr) {
        return;
    }
    QList<int> rows = selectedFrameRows();
    // If the row is part of the selection, the whole selection is deleted, otherwise that row
    // alone. With rows 2 and 3 selected, delete on row 3 removes both, while delete on row 6
    // removes only 6 and leaves the others.
    if (!rows.contains(index.row())) {
        rows = {index.row()};
    }
    NaloProjectManager* manager = appctx::currentProjectManager();
    // The notice about merged models appears only while the frame data is still unmodified, so it
    // is not repeated for each further deletion. It informs only; the deletion goes ahead.
    if (!document->isFrameDataModified() && manager != nullptr &&
        manager->isScanUsedByModel(document->projectNode())) {
        NlMessageBox::information(this, tr("删除模型"), tr("该模型参与模型合并，删除数据可能会影响合并模型贴图效果"));
    }
    // The switch comes before the command is pushed because leaving whole-cloud or multi-frame
    // editing clears the undo stack. Pushed earlier, the command would be wiped from it.
    switchToSingleFrameEdit();
    m_focusFrame = false;
    document->pushFrameCommand(new ScanFrameRemoveCommand(document, m_frameTable, m_frameModel, rows), 1);
}

// ---- leaving the list

void ProjectPanel::slotQuitFrameListBtnClicked()
{
    ScanDocument* document = frameDocument();
    if (document == nullptr) {
        return;
    }
    const framerules::Question question =
        framerules::quitQuestion(document->isModified(), m_frameTable->frameCount() == 0);
    // Without a question the answer is Discard: there are no changes to keep, and the undo stack
    // is reset below. Stay returns before anything has been touched, so the list goes on as it
    // was.
    framerules::Answer answer = framerules::Answer::Discard;
    if (question != framerules::Question::None) {
        answer = framerules::quitAnswer(question, askFrameQuitQuestion(question));
        if (answer == framerules::Answer::Stay) {
            return;
        }
    }
    if (ScanEditRenderer* renderer = frameRenderer()) {
        renderer->endSelect();
    }
    if (m_isPlaying) {
        stopFramePlayback();
    }
    document->clearCameraPoseSelection();
    if (answer == framerules::Answer::Save) {
        // The frame-edit mode goes with the save: the document writes the
        // edits of the mode they were made in.
        const int result = document->save();
        // A failed save is reported only if valid frames are left. After all of them have been
        // deleted there is no frame data to write, and a non-zero result is expected.
        if (result != 0 && document->validFrameCount() > 0) {
            NL_ERROR << "[frame] saving the frame edits failed: " << result;
            NlToast::showToast(tr("保存失败"), appctx::mainWindow(), 4, 2000);
        }
    } else {
        document->resetFrameUndoStack();
    }
    document->clearFrameData(true);
    // The emptied scan may be dropped only if the user was asked about deleting all frames and
    // accepted. After Discard the scan is kept.
    leaveFrameList(question == framerules::Question::DeleteAll && answer == framerules::Answer::Save);
    emit sigExitFrameMode();
}

// Shared way out for the quit button and the main window. Edits must have been saved or dropped by
// the caller, since the frame data is cleared here. A call with no open list does nothing.
void ProjectPanel::leaveFrameList(bool dropEmptiedScan)
{
    if (!m_frameNode) {
        return;
    }
    if (m_isPlaying) {
        stopFramePlayback();
    }
    m_pages->setCurrentIndex(ModelPage);
    m_propertyWidget->show();
    m_propertyTitle->show();
    m_propertyHelp->show();
    if (ScanEditRenderer* renderer = frameRenderer()) {
        renderer->clearFrameGeodes();
    }
    // The copy keeps the node alive for deleteModel at the end, even if m_frameNode is reset on
    // the way there.
    const std::shared_ptr<nl::ProjectNode> node = m_frameNode;
    if (ScanDocument* document = frameDocument()) {
        document->clearFrameData(true);
        bool reloadRan = false;
        bool reloadFailed = false;
        WaitingDialog dialog(appctx::mainWindow(), QString());
        // The lambda writes to two locals by reference and they are read right after the call, so
        // this relies on asyncProcessing returning only when the work is finished.
        NaloUtil::asyncProcessing<WaitingDialog>(&dialog, [document, &reloadRan, &reloadFailed](WaitingDialog*) {
            if (document->isOriginDirty()) {
                reloadRan = true;
                document->reloadOriginData();
                // The reload keeps the stale mark when it could not read the
                // stored frames; a scan whose frames were all deleted has
                // none to read.
                reloadFailed = document->isOriginDirty() && document->validFrameCount() > 0;
            }
            document->releaseFrameEditData();
            return true;
        });
        std::string texturePath;
        // A preview left over from frames that are all deleted is no data.
        const bool hasOrigin = document->hasOriginPointCloud() && document->validFrameCount() > 0;
        // Any one kind of data is enough to keep the scan's properties worth showing: frames, a
        // point cloud, a mesh or a textured mesh. The texture path is only an output the call asks
        // for and is not used further.
        const bool hasData = hasOrigin || document->hasPointCloud() || document->hasTriMesh() ||
                             document->texturedMesh(texturePath) != nullptr;
        const framerules::LeaveOutcome outcome =
            framerules::leaveOutcome(reloadRan, reloadFailed, hasOrigin, hasData, dropEmptiedScan);
        if (outcome.reloadFailed) {
            NL_ERROR << "[frame] the scan's frames could not be read again; the scan is kept";
            NlToast::showToast(tr("扫描数据重新加载失败"), appctx::mainWindow(), 4, 3000);
        } else if (outcome.fuseTip) {
            NlToast::showToast(tr("请进行点云融合以查看模型效果"), appctx::mainWindow(), 4, 3000);
        }
        if (outcome.showProperties) {
            showNodeProperties(document->projectNode());
            emit document->signalDataChanged(ModelData::PreviewCache);
        } else {
            emit document->signalDataChanged(static_cast<ModelDataType>(-1));
            // Deletion comes last, after the change signal, because the document may be gone
            // afterwards; nothing below uses it.
            if (outcome.deleteScan) {
                deleteModel(QString(), node, true);
            }
        }
    }
    // Reset only at the end: frameDocument finds the scan through this node, so an earlier reset
    // would skip the reload and the release of the edit data.
    m_frameNode.reset();
}

// Also works with no list open, when it just shows the model page. With one open, the undo stack
// is emptied before the list is left, so the edits are not taken for unsaved ones later.
void ProjectPanel::showModelListPage()
{
    if (m_frameNode) {
        // Sent back by the main window: nothing was asked, so nothing is
        // saved and the scan is kept whatever is left of it.
        if (ScanDocument* document = frameDocument()) {
            document->resetFrameUndoStack();
        }
        leaveFrameList(false);
    }
    m_pages->setCurrentIndex(ModelPage);
}

/*
 * Runs the texture step for the current document from a page with two source buttons. slotApply
 * hands over to the batch processing or calls generateTexture, which reads the parameters on the
 * GUI thread, shows a progress dialog and lets runTexture do the work through
 * NaloUtil::asyncProcessing. The cancel slot and the worker meet in m_cancelled and in the
 * document's abort call, and m_runDocument tells the slot which document to abort. The source
 * choice goes into a static mode of NaloDocument, so it reaches beyond this page.
 */
#include "TexturePage.h"

#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NlComboBox.h"
#include "NlDefaultButton.h"
#include "QuickEditRules.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <chrono>
#include <string>

TexturePage::TexturePage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_picture_normal.svg"), QStringLiteral("texturepage"))
{
    // Has to come before the connections, since it creates the button group they attach to.
    buildPanel();
    connect(applyButton(), &QPushButton::clicked, this, &TexturePage::slotApply);
    connect(m_sourceGroup, &QButtonGroup::idClicked, this, &TexturePage::slotTexmapTypeBtnClicked);
    followModelTableMode();
    finishSetup();
}

TexturePage::~TexturePage() = default;

// ---- building

void TexturePage::buildPanel()
{
    QVBoxLayout* panel = panelLayout();
    auto* captionRow = new QHBoxLayout();
    captionRow->setSpacing(10);
    m_caption = makeCaption();
    captionRow->addWidget(m_caption);
    captionRow->addStretch();
    panel->addLayout(captionRow);

    m_colourPhotos = new QRadioButton(parameterPanel());
    m_vertexColours = new QRadioButton(parameterPanel());
    m_sourceGroup = new QButtonGroup(this);
    m_sourceGroup->setExclusive(true);
    // The ids are what textureModeForSource and textureTypeForSource test, so kVertexColours has
    // to stay equal to the 2 used there.
    m_sourceGroup->addButton(m_colourPhotos, kColourPhotos);
    m_sourceGroup->addButton(m_vertexColours, kVertexColours);
    // Checking a button from code emits no idClicked, so this default does not touch the
    // documents' processing mode.
    m_colourPhotos->setChecked(true);
    panel->addWidget(m_colourPhotos);
    panel->addWidget(m_vertexColours);

    // The source list and the unwrap choice stay hidden.
    m_sourceCombo = new nl::NlComboBox(parameterPanel());
    m_sourceCombo->setMinimumWidth(256);
    m_sourceCombo->hide();
    m_unwrapCaption = makeCaption();
    m_unwrapCaption->hide();
    m_unwrapCombo = new nl::NlComboBox(parameterPanel());
    m_unwrapCombo->setMinimumWidth(256);
    m_unwrapCombo->hide();

    addApplyButton();
}

void TexturePage::retranslatePage()
{
    titleLabel()->setText(tr("贴图"));
    m_caption->setText(tr("纹理贴图"));
    m_unwrapCaption->setText(tr("纹理展开"));
    m_colourPhotos->setText(tr("彩色照片"));
    m_vertexColours->setText(tr("网格顶点色"));
    m_sourceCombo->clear();
    m_sourceCombo->addItemWithMark(tr("彩色照片"), kColourPhotos);
    m_sourceCombo->addItemWithMark(tr("网格顶点色"), kVertexColours);
    // Clearing the list loses the selection, so the index is saved and put back after a language
    // change. Before the first fill there is none, and the first entry is selected.
    const int unwrap = m_unwrapCombo->currentIndex();
    m_unwrapCombo->clear();
    m_unwrapCombo->addItemWithMark(tr("图集展开"), 0);
    m_unwrapCombo->addItemWithMark(tr("连续展开"), 1);
    m_unwrapCombo->setCurrentIndex(unwrap > 0 ? unwrap : 0);
}

// ---- the source

void TexturePage::slotTexmapTypeBtnClicked(int /*id*/)
{
    NaloDocument::setProcessingMode(quickedit::textureModeForSource(m_sourceGroup->checkedId()));
}

// ---- applying

void TexturePage::slotApply()
{
    if (isBatchMode()) {
        BatchParams params;
        params.fuseType = 2;
        params.dotPitch = -1.0;
        params.meshLevel = -1.0;
        runBatch(3, params);
        return;
    }
    generateTexture();
}

void TexturePage::generateTexture()
{
    NaloDocument* document = currentDocument();
    if (document == nullptr) {
        NL_WARN << "The document is null when TexturePage::generateTexture";
        return;
    }
    std::string image;
    // Only whether a textured mesh exists matters here. The tip is a notice, and the run goes on
    // without waiting for an answer.
    if (document->isColorModel() && document->texturedMesh(image) != nullptr) {
        emit sigKeyTip(tr("正在覆盖已编辑的贴图模型"));
    }
    emit sigSetColorfulByTexture();

    // Read here, on the GUI thread: the worker reads no widget.
    const int texType = quickedit::textureTypeForSource(m_sourceGroup->checkedId());
    // Reset before the dialog exists: a cancel left from an earlier run cannot stop this one, and
    // a cancel of this run cannot be wiped.
    m_cancelled = false;
    m_runDocument = document;
    auto* dialog = new CommonProcessDialog(0, tr("生成贴图"), processingText(), tr("取消"), QString(), this);
    connect(dialog, &CommonProcessDialog::sigRightBtnClick, this, &TexturePage::slotCancelBtnClicked);
    // The call returns runTexture's result, so the lines below run after the worker has ended. The
    // dialog must not be deleted before that, because the progress function uses it.
    const bool made = NaloUtil::asyncProcessing<CommonProcessDialog>(
        dialog, [this, document, texType](CommonProcessDialog* d) { return runTexture(d, document, texType); });
    // From here on a late cancel finds no document and aborts nothing.
    m_runDocument.clear();
    // A texture made although the cancel came is kept and saved like any
    // other: it was reported as made.
    if (made) {
        if (NaloProjectManager* manager = appctx::currentProjectManager()) {
            manager->saveProject();
        }
    }
    dialog->setWaitingVisible(false);
    delete dialog;
}

// Reports its own outcome: one success message, one failure message, or none when a cancelled run
// made no texture. A null document or a blank mesh goes straight to the failure branch.
bool TexturePage::runTexture(CommonProcessDialog* dialog, NaloDocument* document, int texType)
{
    if (document != nullptr && !document->isMeshBlank()) {
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        // The estimate feeds only the remaining-time text; the bar's value comes from the
        // document's textureProgress().
        const int estimate = static_cast<int>(document->estimateTextureTime(document->vertexCount()));
        NL_INFO << " textureTime:" << estimate;
        dialog->setProgressFunc([this, dialog, document, estimate, start] {
            // The engine clears its abort flag when its job starts: a cancel
            // that came while the job was being handed over is sent again.
            if (m_cancelled.load()) {
                document->abortTexture();
            }
            // With an estimate of 40 s and 15 s elapsed, the text is made from 25. The difference
            // drops below zero when the run outlasts its estimate.
            const int elapsed = static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
            dialog->setTipText(tr("预估剩余时间") + NaloUtil::remainingTimeText(estimate - elapsed), true);
            if (!dialog->isCancelable()) {
                dialog->setUpdatesEnabled(false);
            }
            return document->textureProgress();
        });
        // A cancel before the engine took the job would not reach it.
        if (!m_cancelled.load() && document->texture(1.0, 0, texType)) {
            emit sigDisplayReuslt(QString(), tr("贴图生成成功"), QString(), QString(), true);
            return true;
        }
    }
    if (!m_cancelled.load()) {
        emit sigDisplayReuslt(errorTitle(), tr("贴图生成失败"), QString(), okText(), false);
    }
    return false;
}

void TexturePage::slotCancelBtnClicked()
{
    holdCancellingDialog(qobject_cast<CommonProcessDialog*>(sender()));
    // Set before the abort call, so that the progress function can repeat an abort that reached
    // the engine too early.
    m_cancelled = true;
    if (NaloDocument* document = m_runDocument.data()) {
        NL_INFO << "abort texture," << "progress:" << document->textureProgress();
        document->abortTexture();
    }
}

#include "MeshFillHolesPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloRenderer.h"
#include "NaloScanConfig.h"
#include "NlVolatileButton.h"
#include "TriMesh.h"
#include "ViewContainerRules.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

#include <set>
#include <utility>

namespace {

// The result of a fill with no outline picked (no document code).
constexpr int kNothingPicked = -2;
// The caption's width before it is elided.
constexpr int kModeCaptionWidth = 100;
// Where the first-use tip stands: its right edge and top, and the close
// button over its top right corner.
constexpr int kTipRight = 306;
constexpr int kTipTop = 282;
constexpr QPoint kTipClosePos{296, 276};

const char* const kFillHolesLook = R"(
QLabel#fillHolesModeLabel {
    background-color: transparent;
    color: #FFFFFF;
    font-size: 14px;
}
QPushButton#editFirstFillHolesTipCloseBtn {
    min-width: 16px;
    max-width: 16px;
    min-height: 16px;
    max-height: 16px;
    padding: 0px;
    border: none;
    background-color: transparent;
    image: url(:res/svg/function/icon_function_close.svg);
}
)";

// Runs fn on context's thread and waits for it: the view and the renderer
// belong to the GUI thread, which runs the progress dialog meanwhile.
template <class Fn>
void onGuiThread(QObject* context, Fn fn)
{
    if (QThread::currentThread() == context->thread()) {
        fn();
    } else {
        QMetaObject::invokeMethod(context, std::move(fn), Qt::BlockingQueuedConnection);
    }
}

} // namespace

MeshFillHolesPage::MeshFillHolesPage(NaloFrame* frame, QWidget* parent)
    : DetectPageBase(frame, parent, QStringLiteral("icon_function_hole_normal.svg"),
                     QStringLiteral("meshfillholespage"), detectrules::DetectPage::MeshFillHoles)
{
    setStyleSheet(styleSheet() + QString::fromLatin1(kFillHolesLook));

    auto* modeRow = new QHBoxLayout();
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    m_modeLabel = new QLabel(parameterPanel());
    m_modeLabel->setObjectName(QStringLiteral("fillHolesModeLabel"));
    modeRow->addWidget(m_modeLabel);
    modeRow->addSpacing(10);
    modeRow->addStretch();
    panelLayout()->addLayout(modeRow);

    m_flat = new QRadioButton(parameterPanel());
    m_curved = new QRadioButton(parameterPanel());
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    m_modeGroup->addButton(m_flat, kFlat);
    m_modeGroup->addButton(m_curved, kCurved);
    m_flat->setChecked(true);
    panelLayout()->addWidget(m_flat);
    panelLayout()->addWidget(m_curved);
    addDetectApplyButtons(10);

    // Outside every layout, over the page.
    m_tip = new QLabel(this);
    m_tip->setObjectName(QStringLiteral("editFirstFillHolesTip"));
    m_tip->setMargin(12);
    // A look of its own: a white box with dark text over the dark page.
    m_tip->setStyleSheet(QStringLiteral(
        "QLabel{ background-color: #FFFFFF; color: #333333; border-radius: 4px; font-size: 14px; }"));
    m_tipClose = new QPushButton(this);
    m_tipClose->setObjectName(QStringLiteral("editFirstFillHolesTipCloseBtn"));
    m_tipClose->move(kTipClosePos);
    showTip(false);

    connect(detectApplyButton(), &QPushButton::clicked, this, &MeshFillHolesPage::slotApply);
    connect(detectButton(), &QPushButton::clicked, this, &MeshFillHolesPage::slotCheck);
    connect(m_tipClose, &QPushButton::clicked, this, [this] { showTip(false); });
    finishSetup();
}

int MeshFillHolesPage::fillMode() const
{
    return m_modeGroup->checkedId() == kCurved ? kCurved : kFlat;
}

void MeshFillHolesPage::slotCheck()
{
    if (isDetected()) {
        // Ending the hole selection drops the offered outlines.
        endSelection();
        react(detectrules::DetectEvent::DetectCancelled);
        return;
    }
    endSelection();
    NL_INFO << "MeshFillHolesPage detect holes";
    Operation operation;
    operation.title = tr("孔洞检测");
    setDetectionTexts(operation, tr("孔洞检测成功"), tr("孔洞检测失败"));
    // A mesh without holes: nothing was found, the detection did not fail.
    operation.failureTexts.append({detectrules::kNoHolesDetected, tr("未检测到数据")});
    operation.run = [this](NaloDocument& document, CommonProcessDialog*) {
        const int code = document.detectHoles();
        if (code != 0) {
            return code;
        }
        std::vector<std::vector<int>> holes;
        document.holes(holes);
        const std::vector<int> outlined = detectrules::outlinedHoles(holes);
        // The holes name vertices of the mesh they were found on (a repaired
        // copy of the shown one when that was not manifold).
        const std::shared_ptr<DIZ::TriMesh> mesh = document.holesMesh();
        const int vertexCount = mesh ? mesh->GetVertexCount() : 0;
        viewrules::Polylines outlines;
        outlines.reserve(outlined.size());
        for (int hole : outlined) {
            std::vector<DIZ::Vector3> outline;
            for (int vertex : holes[static_cast<std::size_t>(hole)]) {
                if (vertex >= 0 && vertex < vertexCount) {
                    outline.push_back(mesh->GetVertexCoord(vertex));
                }
            }
            outlines.push_back(std::move(outline));
        }
        QVariantMap parameters;
        parameters.insert(QStringLiteral("polylines"), QVariant::fromValue(outlines));
        onGuiThread(this, [&] { beginHoleSelection(outlined, parameters); });
        return code;
    };
    if (!runDetection(operation)) {
        return;
    }
    if (NaloScanConfig::getIsFirstFillHoles(true)) {
        showTip(true);
        NaloScanConfig::setIsFirstFillHoles(false);
    }
    emit sigDisplayReuslt(QString(), tr("请点击绿色边缘选择孔洞"), QString(), QString(), true);
}

void MeshFillHolesPage::beginHoleSelection(const std::vector<int>& outlined, const QVariantMap& parameters)
{
    m_outlinedHoles = outlined;
    NaloRenderer* renderer = workFrame() != nullptr ? workFrame()->currentRenderer() : nullptr;
    if (renderer != nullptr) {
        renderer->beginSelect(detectrules::kMeshHoleSelector, parameters);
    }
}

void MeshFillHolesPage::slotApply()
{
    // The mode chosen now: it may change between detection and fill.
    const int mode = fillMode();
    NL_INFO << "MeshFillHolesPage fill holes, mode " << mode;
    Operation operation;
    operation.title = tr("手动补洞");
    operation.successText = tr("补洞成功");
    operation.failureText = tr("补洞失败");
    operation.failureTexts.append({kNothingPicked, tr("请选择孔洞")});
    operation.run = [this, mode](NaloDocument& document, CommonProcessDialog*) {
        std::set<int> picked;
        std::vector<int> outlined;
        onGuiThread(this, [&] {
            outlined = m_outlinedHoles;
            NaloRenderer* renderer = workFrame() != nullptr ? workFrame()->currentRenderer() : nullptr;
            if (renderer != nullptr) {
                picked = renderer->selectedIndexSet();
            }
        });
        if (picked.empty()) {
            return kNothingPicked;
        }
        // The view reports outline positions; the document takes hole
        // indices, and holes too small for an outline have none.
        const std::vector<int> holes =
            detectrules::holesOfPickedOutlines(outlined, std::vector<int>(picked.begin(), picked.end()));
        const int code = document.fillHoles(mode, std::set<int>(holes.begin(), holes.end()));
        onGuiThread(this, [this] { endSelection(); });
        return code;
    };
    runApply(operation);
}

void MeshFillHolesPage::detectedStateSet(bool detected)
{
    emit sigHoleDetectedEditToolbars(detected);
}

void MeshFillHolesPage::hideTip()
{
    showTip(false);
}

void MeshFillHolesPage::showTip(bool show)
{
    if (show) {
        placeTip();
    }
    m_tip->setVisible(show);
    m_tipClose->setVisible(show);
    if (show) {
        m_tip->raise();
        m_tipClose->raise();
    }
}

void MeshFillHolesPage::placeTip()
{
    // The places are those of a page without its scroll bar; a bar that
    // shows (the help text is long) would cover the tip's right edge and
    // its close button, so both move left by its width.
    const QScrollBar* bar = verticalScrollBar();
    const int shift = bar != nullptr && bar->isVisible() ? bar->width() : 0;
    m_tip->adjustSize();
    m_tip->move(kTipRight - shift - m_tip->sizeHint().width(), kTipTop);
    m_tipClose->move(kTipClosePos - QPoint(shift, 0));
}

void MeshFillHolesPage::retranslatePage()
{
    titleLabel()->setText(tr("手动补洞"));
    const QString caption = tr("补洞方式");
    const QString shown = QFontMetrics(m_modeLabel->font()).elidedText(caption, Qt::ElideRight, kModeCaptionWidth);
    m_modeLabel->setText(shown);
    m_modeLabel->setToolTip(shown != caption ? caption : QString());
    m_flat->setText(tr("平面"));
    m_curved->setText(tr("曲面"));
    m_tip->setText(tr("全选工具可使用"));
    placeTip();
}

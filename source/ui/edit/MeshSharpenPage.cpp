/*
 * Sharpens the current mesh with a single strength value. The control gets its limits first and
 * then the configured default; on apply the value is read from the control once and carried into
 * an operation that the base class runs with its title and result texts.
 */
#include "MeshSharpenPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloScanConfig.h"
#include "NlDefaultButton.h"
#include "WidgetProcess.h"

#include <QLabel>
#include <QPushButton>

MeshSharpenPage::MeshSharpenPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_sharpen_normal.svg"),
                   QStringLiteral("meshsharpenpage"))
{
    RowOptions options;
    options.resetTip = false;
    m_strength = addParamRow(options);
    addApplyButton(false);
    connect(m_strength.reset, &QPushButton::clicked, this, &MeshSharpenPage::slotResetSharpenWeight);
    connect(applyButton(), &QPushButton::clicked, this, &MeshSharpenPage::slotApply);
    finishSetup();
}

// The limits are set before the value, and the reset slot supplies that value, so opening the page
// and pressing reset lead to the same strength.
void MeshSharpenPage::initValues()
{
    applyLimits(m_strength.control, editrules::kMeshSharpenStrength);
    slotResetSharpenWeight();
}

void MeshSharpenPage::slotResetSharpenWeight()
{
    // The configured strength passes through clampToLimits with the same limits the control was
    // given, so a stored value outside that range is not set as it stands.
    m_strength.control->setValue(editrules::clampToLimits(
        editrules::kMeshSharpenStrength,
        NaloScanConfig::getMeshSharpStrength(QStringLiteral("default"), editrules::kMeshSharpenStrengthFallback)));
}

void MeshSharpenPage::slotApply()
{
    const float strength = static_cast<float>(m_strength.control->value());
    NL_INFO << "MeshSharpenPage sharpen, strength " << strength;
    Operation operation;
    operation.title = tr("锐化");
    operation.successText = tr("锐化成功");
    operation.failureText = tr("锐化失败");
    // Works on the document passed in by the runner and on a copied strength, so the operation
    // itself touches no widget.
    operation.run = [strength](NaloDocument& document, CommonProcessDialog*) { return document.sharpen(strength); };
    runOperation(operation);
}

void MeshSharpenPage::retranslatePage()
{
    titleLabel()->setText(tr("锐化"));
    m_strength.caption->setText(tr("权重"));
}

/*
 * Simplifies the current mesh by a percentage chosen in one control. The percentage is turned into
 * the fraction to keep before it reaches the document. Unlike a value read from the configuration,
 * the start value is a constant, and it is set again after a successful run so that a second press
 * does not silently reuse the last choice.
 */
#include "MeshSimplifyPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NlDefaultButton.h"
#include "WidgetProcess.h"

#include <QLabel>
#include <QPushButton>

MeshSimplifyPage::MeshSimplifyPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_netsimple_normal.svg"),
                   QStringLiteral("meshsimplifypage"))
{
    m_ratio = addParamRow();
    addApplyButton();
    connect(m_ratio.reset, &QPushButton::clicked, this, &MeshSimplifyPage::slotDotPitchResetBtnClicked);
    connect(applyButton(), &QPushButton::clicked, this, &MeshSimplifyPage::slotApplyBtnClicked);
    followCurrentNode();
    finishSetup();
}

void MeshSimplifyPage::initValues()
{
    applyLimits(m_ratio.control, editrules::kMeshSimplifyRatio);
    m_ratio.control->setValue(editrules::kMeshSimplifyRatioStart);
    m_ratio.control->setSuffix(QStringLiteral("%"));
}

// Restores just the value; the limits and the percent suffix stay as initValues set them.
void MeshSimplifyPage::slotDotPitchResetBtnClicked()
{
    m_ratio.control->setValue(editrules::kMeshSimplifyRatioStart);
}

void MeshSimplifyPage::slotApplyBtnClicked()
{
    // The document takes the share of triangles to keep as a fraction, not the percentage on show,
    // so the conversion has to happen before the call.
    const float keep = editrules::simplifyKeepFraction(m_ratio.control->value());
    NL_INFO << "MeshSimplifyPage simplify, keep " << keep;
    Operation operation;
    operation.title = tr("网格简化");
    operation.successText = tr("网格简化成功");
    operation.failureText = tr("网格简化失败");
    operation.run = [keep](NaloDocument& document, CommonProcessDialog*) { return document.simplifyTriMesh(keep); };
    // The control goes back to its start value only when the operation reports success. After a
    // failure the chosen ratio stays, ready for another try.
    if (runOperation(operation)) {
        initValues();
    }
}

void MeshSimplifyPage::retranslatePage()
{
    titleLabel()->setText(tr("简化"));
    m_ratio.caption->setText(tr("比率"));
}

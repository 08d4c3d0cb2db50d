/*
 * Smooths the current mesh with a weight and a number of iterations. Both controls get their
 * limits and then their configured defaults through the reset slots, which the reset buttons
 * share. On apply both values are read once and copied into the operation, which the base class
 * runs with its title and result texts.
 */
#include "MeshSmoothPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloScanConfig.h"
#include "NlDefaultButton.h"
#include "WidgetProcess.h"

#include <QLabel>
#include <QPushButton>

namespace {
// Configuration entry from which both the weight and the iteration default are read.
const QString kDefault = QStringLiteral("default");
} // namespace

MeshSmoothPage::MeshSmoothPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_netsmooth_normal.svg"),
                   QStringLiteral("meshsmoothpage"))
{
    m_weight = addParamRow();
    m_iterations = addParamRow();
    addApplyButton();
    connect(m_weight.reset, &QPushButton::clicked, this, &MeshSmoothPage::slotResetSmoothWeight);
    connect(m_iterations.reset, &QPushButton::clicked, this, &MeshSmoothPage::slotResetSmoothCount);
    connect(applyButton(), &QPushButton::clicked, this, &MeshSmoothPage::slotApply);
    finishSetup();
}

// Each control receives its limits before its value, and the two rows are independent of each
// other.
void MeshSmoothPage::initValues()
{
    applyLimits(m_iterations.control, editrules::kMeshSmoothIterations);
    slotResetSmoothCount();
    applyLimits(m_weight.control, editrules::kMeshSmoothWeight);
    slotResetSmoothWeight();
}

void MeshSmoothPage::slotResetSmoothCount()
{
    // The stored count is clamped to the limits used for the control, so a configured number
    // outside them is pulled back before it is shown.
    m_iterations.control->setValue(editrules::clampToLimits(
        editrules::kMeshSmoothIterations,
        NaloScanConfig::getMeshSmoothIterations(kDefault, editrules::kMeshSmoothIterationsFallback)));
}

void MeshSmoothPage::slotResetSmoothWeight()
{
    m_weight.control->setValue(editrules::clampToLimits(
        editrules::kMeshSmoothWeight,
        NaloScanConfig::getMeshSmoothLevel(kDefault, editrules::kMeshSmoothWeightFallback)));
}

void MeshSmoothPage::slotApply()
{
    const double weight = m_weight.control->value();
    // The control delivers a floating-point value, while the smoothing call needs a whole number
    // of passes, hence the conversion.
    const int iterations = editrules::iterationCount(m_iterations.control->value());
    NL_INFO << "MeshSmoothPage smooth, weight " << weight << ", iterations " << iterations;
    Operation operation;
    operation.title = tr("平滑");
    operation.successText = tr("平滑成功");
    operation.failureText = tr("平滑失败");
    operation.run = [weight, iterations](NaloDocument& document, CommonProcessDialog*) {
        // The first argument is fixed at 0 and is not offered on the page; only the weight and the
        // iterations come from the user.
        return document.smoothTriMesh(0, weight, iterations);
    };
    runOperation(operation);
}

void MeshSmoothPage::retranslatePage()
{
    titleLabel()->setText(tr("平滑"));
    m_weight.caption->setText(tr("权重"));
    m_iterations.caption->setText(tr("迭代次数"));
}

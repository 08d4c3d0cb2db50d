/*
 * Collects a downsampling method and a removal percentage, and passes them to the document as a
 * keep ratio and a flag. The button group's ids are the pcrules method constants, so the checked
 * id feeds the rule directly. A successful run goes through initValues again, which resets the
 * ratio but not the method.
 */
#include "PointCloudSimplifyPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NlDefaultButton.h"
#include "PointCloudPageRules.h"
#include "WidgetProcess.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

PointCloudSimplifyPage::PointCloudSimplifyPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_pointsimple_normal.svg"),
                   QStringLiteral("pointcloudsimplifypage"))
{
    // The method comes first in the panel, the ratio row below it.
    m_methodLabel = new QLabel(parameterPanel());
    m_methodLabel->setObjectName(QStringLiteral("simplifyTypeLabel"));
    m_uniform = new QRadioButton(parameterPanel());
    m_geometric = new QRadioButton(parameterPanel());
    m_methods = new QButtonGroup(this);
    m_methods->setExclusive(true);
    m_methods->addButton(m_uniform, pcrules::kUniformMethod);
    m_methods->addButton(m_geometric, pcrules::kGeometricMethod);
    // One button must be checked from the start: with none checked, checkedId() is -1, which
    // isGeometricMethod would take for geometric because it differs from the uniform id 0.
    m_uniform->setChecked(true);
    panelLayout()->addWidget(m_methodLabel);
    panelLayout()->addWidget(m_uniform);
    panelLayout()->addWidget(m_geometric);

    m_ratio = addParamRow();
    addApplyButton();
    connect(m_ratio.reset, &QPushButton::clicked, this, &PointCloudSimplifyPage::slotDotPitchResetBtnClicked);
    connect(applyButton(), &QPushButton::clicked, this, &PointCloudSimplifyPage::slotApplyBtnClicked);
    followCurrentNode();
    finishSetup();
}

void PointCloudSimplifyPage::initValues()
{
    // The limits of 1 to 99 % correspond to keep ratios from 0.99 down to 0.01, so a run asks to
    // remove neither nothing nor the whole cloud. The method buttons are left out here, which is
    // why the choice survives a refresh.
    applyLimits(m_ratio.control, pcrules::kSimplifyRatio);
    m_ratio.control->setValue(pcrules::kSimplifyRatioStart);
    m_ratio.control->setSuffix(QStringLiteral("%"));
}

void PointCloudSimplifyPage::slotDotPitchResetBtnClicked()
{
    m_ratio.control->setValue(pcrules::kSimplifyRatioStart);
}

void PointCloudSimplifyPage::slotApplyBtnClicked()
{
    // Both values are taken here, on the GUI thread; the task only uses
    // its copies.
    const float keep = pcrules::simplifyKeepRatio(m_ratio.control->value());
    const bool geometric = pcrules::isGeometricMethod(m_methods->checkedId());
    NL_INFO << "PointCloudSimplifyPage simplify, keep " << keep << ", " << (geometric ? "geometric" : "uniform");
    Operation operation;
    operation.title = tr("点云简化");
    operation.successText = tr("点云简化成功");
    operation.failureText = tr("点云简化失败");
    operation.run = [keep, geometric](NaloDocument& document, CommonProcessDialog*) {
        return document.simplifyPointCloud(keep, geometric);
    };
    // Only success resets the ratio; after a failure the user's value stays for another try. Each
    // successful run works on what the last one left: two runs at 40 % take 1000 points to 600 and
    // then to 360.
    if (runOperation(operation)) {
        initValues();
    }
}

void PointCloudSimplifyPage::retranslatePage()
{
    titleLabel()->setText(tr("简化"));
    m_methodLabel->setText(tr("降采样方式"));
    m_uniform->setText(tr("均匀降采样"));
    m_geometric->setText(tr("几何降采样"));
    m_ratio.caption->setText(tr("比率"));
}

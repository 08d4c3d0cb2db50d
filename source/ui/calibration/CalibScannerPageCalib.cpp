#include "CalibScannerPageCalib.h"

#include "CalibrationScannerModel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

CalibScannerPageCalib::CalibScannerPageCalib(CalibrationScannerModel* runModel, CalibrationMainPage* mainWindow,
                                             QWidget* parent)
    : CalibrationScannerPageBase(runModel, mainWindow, parent)
{
    setObjectName(QStringLiteral("CalibScannerPageCalib"));
    caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("calibCapturePageCaption"));
    caption->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->addWidget(caption);
    retranslate();
}

void CalibScannerPageCalib::enterPage()
{
    model->setCheckType(model->isNewAlgorithm() ? nl::CalibTypeCrude : nl::CalibTypeCheck, false);
}

void CalibScannerPageCalib::leavePage()
{
    model->setCheckType(nl::CalibTypeNone, false);
}

void CalibScannerPageCalib::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    CalibrationScannerPageBase::changeEvent(event);
}

void CalibScannerPageCalib::retranslate()
{
    caption->setText(tr("标定数据采集"));
}

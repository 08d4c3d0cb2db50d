/*
 * Shows the closing page of a calibration and leads on from it, either out of the calibration or
 * through the far camera dialog back to the capture page. The widgets are built once, and each
 * enterPage fills them again from the model's device type and step option. A scanner disconnect is
 * watched from enterPage to leavePage and again while the far camera dialog runs; it clears the
 * step option in the model.
 */
#include "CalibScannerPageEnd.h"

#include "CalibPageRules.h"
#include "CalibSharedTables.h"
#include "CalibWaitQuendaFar.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

CalibScannerPageEnd::CalibScannerPageEnd(CalibrationScannerModel* runModel, CalibrationMainPage* mainWindow,
                                         QWidget* parent)
    : CalibrationScannerPageBase(runModel, mainWindow, parent)
{
    // Must come before the connects, which use the buttons it creates.
    initUi();
    connect(switchButton, &QPushButton::clicked, this, &CalibScannerPageEnd::slotBtnSwitchClicked);
    connect(finishButton, &QPushButton::clicked, this, &CalibScannerPageEnd::slotBtnOKClicked);
}

CalibScannerPageEnd::~CalibScannerPageEnd()
{
    disconnect(disconnectConnection);
}

void CalibScannerPageEnd::initUi()
{
    setObjectName(QStringLiteral("calibMainWidget"));
    farDialog = new CalibWaitQuendaFar(model, this);

    iconLabel = new QLabel(this);
    iconLabel->setAttribute(Qt::WA_TranslucentBackground);
    iconLabel->setScaledContents(true);
    iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    iconLabel->setContentsMargins(0, 0, 0, 0);

    resultLabel = new QLabel(this);
    resultLabel->setObjectName(QStringLiteral("calibEndResultLabel"));
    resultLabel->setFixedHeight(100);
    resultLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    resultLabel->setContentsMargins(0, 0, 0, 0);

    hintLabel = new QLabel(this);
    hintLabel->setObjectName(QStringLiteral("calibEndValueLabel"));
    hintLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    hintLabel->setAlignment(Qt::AlignCenter);

    switchButton = new NlNormalButton(tr("切换相机"), this);
    switchButton->setObjectName(QStringLiteral("calibStepVideoButton"));
    switchButton->setFixedSize(240, 60);
    // Stays hidden until enterPage finds that the far camera is offered. The stretches on both
    // sides of the row keep the remaining button centred.
    switchButton->hide();

    finishButton = new NlDefaultButton(tr("确定2"), this);
    finishButton->setObjectName(QStringLiteral("calibStepVideoButton"));
    finishButton->setFixedSize(240, 60);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* resultRow = new QHBoxLayout;
    resultRow->addStretch();
    resultRow->addWidget(iconLabel);
    resultRow->addWidget(resultLabel);
    resultRow->addStretch();
    layout->addLayout(resultRow);
    layout->addSpacing(20);
    auto* hintRow = new QHBoxLayout;
    hintRow->addWidget(hintLabel);
    layout->addLayout(hintRow);
    layout->addSpacing(30);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(20);
    buttonRow->addStretch();
    buttonRow->addWidget(switchButton);
    buttonRow->addWidget(finishButton);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    layout->addStretch();
}

// Returns the handle so that the caller decides how long to listen. Without a camera manager the
// handle is empty, which disconnect accepts without effect.
QMetaObject::Connection CalibScannerPageEnd::connectDisconnect()
{
    CameraManager* camera = appctx::cameraManager();
    if (!camera) {
        return QMetaObject::Connection();
    }
    return connect(camera, &CameraManager::sigScannerDisconnect, this, [this] { slotCameraDisconnect(); });
}

void CalibScannerPageEnd::enterPage()
{
    // Entering twice without leavePage in between would otherwise leave two connections, and one
    // disconnect would run the slot twice.
    disconnect(disconnectConnection);
    disconnectConnection = connectDisconnect();
    iconLabel->setPixmap(QPixmap(QStringLiteral(":/res/calib/ok.png")));
    resultLabel->setText(tr("标定完成"));
    // Without a model the page still opens, as device type 0 with no restart.
    const bool restart = model && model->getStepOption();
    const int deviceType = model ? model->getDeviceType() : 0;
    hintLabel->setText(calibpages::endHintText(deviceType, restart));
    finishButton->setText(tr("结束"));
    if (calibpages::offersFarCamera(deviceType, restart)) {
        // The page object is reused, so a button disabled by slotCameraDisconnect on an earlier
        // visit has to be enabled again here.
        switchButton->setEnabled(true);
        switchButton->show();
    } else {
        switchButton->hide();
    }
}

void CalibScannerPageEnd::leavePage()
{
    disconnect(disconnectConnection);
    disconnectConnection = QMetaObject::Connection();
}

void CalibScannerPageEnd::slotBtnOKClicked()
{
    if (window) {
        window->leaveCalibration();
    }
}

void CalibScannerPageEnd::slotBtnSwitchClicked()
{
    // Tested again at the click, because the button's visibility was settled back in enterPage.
    if (!model || model->getDeviceType() != CalibSharedTables::kCompanionNearType) {
        return;
    }
    if (window) {
        window->switchPage(PageNone);
    }
    // The page is no longer current, but a scanner dropping off during the
    // switch still means it cannot be restarted on leaving.
    const QMetaObject::Connection duringSwitch = connectDisconnect();
    // Holds this slot until the dialog returns. Only result 1 goes on to the capture page; after
    // any other result the slot switches no further.
    const int result = farDialog->run();
    // The handle is local, so this is the last chance to drop the connection; without it each
    // click would add another one for the life of the page.
    disconnect(duringSwitch);
    NL_INFO << "[calibration] far camera dialog: " << result;
    if (result == 1 && window) {
        window->switchPage(PageCalib);
    }
}

void CalibScannerPageEnd::slotCameraDisconnect()
{
    if (model) {
        model->setStepOption(false);
    }
    // Lasts until an enterPage that offers the far camera; a dialog already running is not closed
    // by this.
    switchButton->setEnabled(false);
}

#include "CalibScannerProxy.h"

#include "CalibScannerConnectSet.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "LogRecord.h"
#include "NaloScanGlobal.h"
#include "NlMessageBox.h"
#include "ScannerInfo.h"

#include <QMessageBox>

namespace {

// Connection mode of a scanner on the network (its device record).
constexpr int kWifiConnection = 1;

} // namespace

CalibScannerProxy::CalibScannerProxy(CalibrationMainPage* mainWindow, CalibrationScannerModel* runModel,
                                     QObject* parent)
    : CalibrationProxy(mainWindow, parent)
    , model(runModel)
{
}

CalibScannerProxy::~CalibScannerProxy()
{
    // The window goes while its exit question runs its event loop: the box
    // must outlive the window until that loop has returned, so it leaves the
    // window and closes.
    if (NlMessageBox* box = question.data()) {
        box->setParent(nullptr, box->windowFlags());
        box->close();
        box->deleteLater();
    }
}

bool CalibScannerProxy::isCalibrationSupported(int deviceTypeCode)
{
    switch (deviceTypeCode) {
    case 0x20000:
    case 0x30000:
    case 0x40000:
    case 0x70000:
    case 0x90000:
    case 0xa0000:
    case 0xb0000:
    case 0xc0000:
    case 0xd0000:
    case 0xe0000:
    case 0xf0000:
    case 0x100000:
    case 0x200000:
        return true;
    default:
        return false;
    }
}

QWidget* CalibScannerProxy::visibleStartPage() const
{
    QWidget* startPage = window->startPageWidget();
    return startPage && startPage->isVisible() ? startPage : nullptr;
}

void CalibScannerProxy::enterCalibration()
{
    QWidget* dialogParent = visibleStartPage();
    CameraManager* camera = appctx::cameraManager();
    const std::string serial = camera ? camera->getConnectedSerial(0) : std::string();
    const int code = NaloScanGlobal::deviceTypeFromSerial(QString::fromStdString(serial));
    if (!isCalibrationSupported(code)) {
        NL_INFO << "[calibration] device type " << code << " cannot be calibrated";
        QPointer<CalibrationMainPage> guard(window);
        CommonDialog dialog(0, 3, tr("设备未支持"), tr("当前设备未支持标定"), QString(), tr("确定2"), QString(),
                            dialogParent);
        dialog.exec();
        if (guard) {
            guard->exitToStartPage();
        }
        return;
    }

    nl::ScannerInfo record;
    if (camera && camera->getOnlineDeviceInfo(record, 0) && record.connectMode == kWifiConnection) {
        NL_INFO << "[calibration] the scanner is connected over Wi-Fi";
        QPointer<CalibrationMainPage> guard(window);
        NlMessageBox::information(dialogParent, tr("Wi-Fi模式不支持标定"), tr("请使用USB连接扫描仪后进行标定"),
                                  QMessageBox::Ok);
        if (guard) {
            guard->exitToStartPage();
        }
        return;
    }

    CalibScannerConnectSet* dialog = makeConnectSet();
    if (QWidget* startPage = visibleStartPage()) {
        dialog->adjustSize();
        const QPoint corner((startPage->width() - dialog->width()) / 2, (startPage->height() - dialog->height()) / 2);
        dialog->move(startPage->mapToGlobal(corner));
    }
    // Modal: the window may be gone when it returns.
    dialog->enter(false, true);
}

void CalibScannerProxy::exitCalibration()
{
    if (leaving || exiting) {
        NL_INFO << "[calibration] leave already under way";
        return;
    }
    // Leaving the capture page may wait for a computation, with events
    // running: a second request meanwhile finds the leave under way.
    exiting = true;
    QPointer<CalibScannerProxy> self(this);
    window->showMask();
    window->switchPage(PageNone);
    if (!self)
        return;
    exiting = false;
    CalibScannerConnectSet* dialog = makeConnectSet();
    leaving = dialog;
    // Modal: the window may be gone when it returns.
    dialog->enter(true, true);
}

void CalibScannerProxy::confirmExit()
{
    if (window->currentPageId() == PageEnd) {
        exitCalibration();
        return;
    }
    if (question || leaving || exiting) {
        // Already asked, or already leaving.
        return;
    }
    auto* box = new NlMessageBox(tr("确定退出标定"), QString(), tr("点击确定将退出当前标定，已采集的数据将不会保存"),
                                 0, 1, 0, window);
    box->setFixedWidth(480);
    box->addButton(tr("确定2"), kExitAnswer);
    box->addButton(tr("取消"), kStayAnswer);
    // A run that ends meanwhile takes the question with it.
    connect(model, &CalibrationScannerModel::sigUninit, box, &QWidget::close);
    question = box;

    QPointer<CalibScannerProxy> self(this);
    window->showMask();
    const int answer = box->exec();
    if (!self) {
        // The window went while asking; it handed the box over first.
        return;
    }
    question.clear();
    box->deleteLater();
    window->hideMask();
    if (answer == kExitAnswer) {
        exitCalibration();
    }
}

void CalibScannerProxy::onCalibInitFinished()
{
    window->initUi();
    if (QWidget* startPage = window->startPageWidget()) {
        startPage->hide();
    }
    window->show();
    window->slotScreenMaxOrNormal();
    window->switchPage(PageBoardQr);
    window->startFpsCheck();
}

void CalibScannerProxy::onCalibExitFinished()
{
    window->hideMask();
    window->exitToStartPage();
    model->uninit();
    window->stopFpsCheck();
}

CalibScannerConnectSet* CalibScannerProxy::makeConnectSet()
{
    auto* dialog = new CalibScannerConnectSet(model, window, window->maskLabel());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CalibScannerConnectSet::sigCalibInitFinish, this, &CalibScannerProxy::onCalibInitFinished);
    connect(dialog, &CalibScannerConnectSet::sigCalibExitFinish, this, &CalibScannerProxy::onCalibExitFinished);
    return dialog;
}

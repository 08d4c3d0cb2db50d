// RgbCameraView: white balance.

#include "RgbCameraView.h"

#include "LogRecord.h"
#include "PropertyValue.h"
#include "RgbCameraRules.h"
#include "ScannerInfo.h"

#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTabBar>

namespace rgbprop = rgbrules::prop;

bool RgbCameraView::isAutoWhiteBalance() const
{
    return m_autoWbButton->property("isAuto").toBool();
}

// Stores the verdict and clears the tab's old hint. What the user sees changes in
// updateWhiteBalanceTab, which therefore has to run afterwards, as initWhiteBalance does.
void RgbCameraView::checkWhiteBalanceSupport(int series, const QString& firmware)
{
    m_tabBar->setTabToolTip(1, QString());
    const rgbrules::WhiteBalanceSupport support = rgbrules::whiteBalanceSupport(series, firmware);
    m_wbSupported = support.supported;
    m_wbUnsupportedReason = support.unsupportedReason;
}

void RgbCameraView::updateWhiteBalanceTab()
{
    m_tabBar->setTabToolTip(1, QString());
    // There are three outcomes: a supported scanner shows the tab, reason 0 hides it, and another
    // reason keeps it in view with the firmware hint although initWhiteBalance leaves it disabled.
    // The state is a dynamic property, so the tab bar has to be repolished below.
    if (m_wbSupported) {
        m_tabBar->setProperty("isHidden", false);
    } else if (m_wbUnsupportedReason == 0) {
        m_tabBar->setProperty("isHidden", true);
    } else {
        m_tabBar->setTabToolTip(1, tr("请更新至最新固件"));
        m_tabBar->setProperty("isHidden", false);
    }
    repolish(m_tabBar);
    update();
}

void RgbCameraView::initWhiteBalance()
{
    nl::ScannerInfo info;
    QString firmware;
    QString serial;
    if (m_cameraManager && m_cameraManager->getOnlineDeviceInfo(info, 0)) {
        firmware = QString::fromStdString(nl::ScannerInfo::text(info.firmware));
        // A firmware text such as v1.2.3 is passed on as 1.2.3.
        firmware.remove(QLatin1Char('v'));
        serial = QString::fromStdString(nl::ScannerInfo::text(info.serial));
    }
    checkWhiteBalanceSupport(m_deviceSeries, firmware);
    stopReadTimer(m_wbReadTimer);
    m_tabBar->setTabEnabled(1, m_wbSupported);
    updateWhiteBalanceTab();
    if (m_wbSupported) {
        // The same scanner coming back keeps the chosen mode; another one starts on the first tab
        // in automatic mode. The empty check matters because two failed reads would both give an
        // empty serial and pass for the same device.
        if (!serial.isEmpty() && serial == m_lastSerial) {
            setAutoWhiteBalance(isAutoWhiteBalance());
        } else {
            m_tabBar->setCurrentIndex(0);
            setAutoWhiteBalanceUi(true);
            setAutoWhiteBalance(true);
        }
        nl::PropertyValue value;
        // A failed read leaves the slider with the range and steps it had before.
        if (readProperty(rgbprop::kColourStream, rgbprop::kWhiteBalanceRange, value) != 0) {
            NL_WARN << "[rgb view]" << "get white balance range fail!";
        } else {
            const float minimum = value.floatAt(0);
            const float maximum = value.floatAt(4);
            const rgbrules::WhiteBalanceRange range = rgbrules::whiteBalanceRange(minimum, maximum);
            m_wbSlider->setRange(range.minimum, range.maximum);
            m_wbSlider->setSingleStep(range.singleStep);
            m_wbSlider->setPageStep(range.pageStep);
            NL_INFO << "[rgb view] white balance range:" << minimum << "  " << maximum;
        }
    } else {
        m_tabBar->setCurrentIndex(0);
        m_pageLayout->setCurrentIndex(0);
    }
    m_lastSerial = serial;
}

// Writes the mode as 1.0 or 0.0. After a change to manual, the camera's present value is read back
// so that the slider continues from there. The read timer is started or stopped here just while
// the view is visible.
void RgbCameraView::setAutoWhiteBalance(bool on)
{
    if (!m_wbSupported) {
        return;
    }
    writeProperty(rgbprop::kColourStream, rgbprop::kAutoWhiteBalance, nl::PropertyValue::fromFloat(on ? 1.0f : 0.0f));
    if (!on) {
        nl::PropertyValue value;
        if (readProperty(rgbprop::kColourStream, rgbprop::kWhiteBalance, value) == 0) {
            m_wbSlider->setValue(static_cast<int>(value.floatValue()));
            NL_INFO << "[rgb view] read white balance: " << value.floatValue();
        }
    }
    if (isVisible()) {
        if (on) {
            startReadTimer(m_wbReadTimer);
        } else {
            stopReadTimer(m_wbReadTimer);
        }
    }
}

// Changes the stored mode and the look without writing to the device; setAutoWhiteBalance does the
// writing. A change of mode needs both calls.
void RgbCameraView::setAutoWhiteBalanceUi(bool on)
{
    m_autoWbButton->setProperty("isAuto", on);
    applyControlStates();
    repolish(m_autoWbButton);
    repolish(m_wbSlider);
}

void RgbCameraView::slotAutoWhiteBalanceBtnClicked()
{
    const bool on = !isAutoWhiteBalance();
    setAutoWhiteBalanceUi(on);
    setAutoWhiteBalance(on);
}

void RgbCameraView::slotWhiteBalanceValueChanged()
{
    const float balance = static_cast<float>(m_wbSlider->value());
    writeProperty(rgbprop::kColourStream, rgbprop::kWhiteBalance, nl::PropertyValue::fromFloat(balance));
}

void RgbCameraView::slotWhiteBalanceReadTimeout()
{
    // An interval of 0 lets the first read come at once; from then on the reads are spaced by the
    // normal interval.
    if (m_wbReadTimer.interval() == 0) {
        m_wbReadTimer.setInterval(rgbrules::kReadIntervalMs);
    }
    // The view may be destroyed before the read ends. The job therefore carries a guarded pointer,
    // which turns null in that case, and the slider is touched just in the function handed to
    // postToView.
    const QPointer<RgbCameraView> guard(this);
    const PropertyReader reader = poolReader();
    runRead([guard, reader]() {
        NL_INFO << "thread begin";
        nl::PropertyValue value;
        if (reader(rgbprop::kColourStream, rgbprop::kWhiteBalance, value) == 0) {
            const float balance = value.floatValue();
            postToView(guard, [balance](RgbCameraView* view) {
                view->m_wbSlider->setValue(static_cast<int>(balance));
                NL_INFO << "[rgb view] read white balance:" << balance;
            });
        }
        NL_INFO << "thread end";
    });
}

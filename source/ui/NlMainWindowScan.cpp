// The scan-mode actions, the window's own keys and the signal wiring.
#include "NlMainWindow.h"

#include "CameraManager.h"
#include "DepthCameraView.h"
#include "MainActionTable.h"
#include "NlDefaultButton.h"
#include "MainWindowKeys.h"
#include "NlEditPanel.h"
#include "NlFunctionBar.h"
#include "NlStatusBar.h"
#include "ProjectPanel.h"
#include "NlUsbToast.h"
#include "RgbCameraView.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScannerInfo.h"

#include <QAction>
#include <QKeyEvent>
#include <QPointer>
#include <QtDebug>

void NlMainWindow::initScanActions()
{
    for (const nlmain::ActionDef& def : nlmain::mainActionTable()) {
        if (def.builder != nlmain::ActionBuilder::ScanActions) {
            continue;
        }
        auto* a = new QAction(this);
        a->setCheckable(def.checkable);
        const QList<QKeySequence> keys = nlmain::actionShortcuts(def);
        if (!keys.isEmpty()) {
            a->setShortcuts(keys);
        }
        if (def.onWindow) {
            addAction(a);
        }
        registerAction(def.id, a);
    }
}

void NlMainWindow::initConnections()
{
    // Only the connections whose slots this window has now; the scan,
    // project and selection handlers join them with their commands.
    connect(m_frame, &NaloFrame::sigRenderChanged, this, &NlMainWindow::slotRenderChanged);
    connect(m_frame, &NaloFrame::sigWorkModeChanging, this, &NlMainWindow::slotWorkModeChanging);
    connect(m_frame, &NaloFrame::sigWorkModeChanged, this, &NlMainWindow::slotWorkModeChanged);
    if (m_scanPanel != nullptr) {
        connect(m_scanPanel, SIGNAL(sigModelColor(bool)), this, SLOT(slotModelColor(bool)));
        if (m_depthCameraView != nullptr) {
            connect(m_scanPanel, &ScanPanel::sigSetDepthCameraGain, m_depthCameraView,
                    &DepthCameraView::slotSetDepthCameraGain);
            connect(m_depthCameraView, &DepthCameraView::sigUpdataScanParam, m_scanPanel,
                    &ScanPanel::slotUpdateScanParam);
            connect(m_depthCameraView, &DepthCameraView::sigCameraZoomChanged, m_scanPanel,
                    &ScanPanel::slotCameraZoomChanged, Qt::QueuedConnection);
            connect(m_depthCameraView, &DepthCameraView::sigUpdateGrayFactor, m_scanPanel,
                    &ScanPanel::slotUpdateGrayFactor);
        }
        connect(m_scanPanel, &ScanPanel::sigShowRGBCamera, this, [this](bool show) {
            if (m_rgbCameraView != nullptr) {
                m_rgbCameraView->setVisible(show);
            }
            resizeCameraViews();
        });
        connect(m_scanPanel, &ScanPanel::sigChangeScanType, m_functionBar, &NlFunctionBar::slotChangeScanType);
        connect(m_scanPanel, &ScanPanel::sigSetScanTypeEnable, m_functionBar, &NlFunctionBar::slotSetScanTypeEnable);
        connect(m_functionBar, &NlFunctionBar::sigScanTypeChanged, m_scanPanel, &ScanPanel::slotScanTypeChanged);
    }
    if (m_projectPanel != nullptr && m_scanPanel != nullptr) {
        connect(m_projectPanel, &ProjectPanel::sigNewFrameworkMarker, m_scanPanel, &ScanPanel::slotNewFrameworkMarker);
    }
    if (m_editPanel != nullptr) {
        connect(m_editPanel, &NlEditPanel::sigSetColorfulByTexture, this, &NlMainWindow::slotSetColorfulByTexture);
    }
    if (CameraManager* camera = m_services.cameraManager) {
        connect(camera, &CameraManager::sigViewRetractionRatioChanged, this,
                &NlMainWindow::slotViewRetractionRatioChanged);
        connect(this, &NlMainWindow::sigViewRetractionRatioChanged, camera,
                &CameraManager::sigViewRetractionRatioChanged);
        // The status bar follows the scanner's connection; the signals come
        // from the connection thread.
        const auto showLink = [this](ScannerLinkState state) {
            return [this, state](QString, QString, ConnectMode mode, QString, QString) {
                if (m_statusBar != nullptr) {
                    m_statusBar->setScanner(state, static_cast<int>(mode));
                }
            };
        };
        connect(camera, &CameraManager::sigScannerConnectting, this, showLink(ScannerLinkState::Connecting),
                Qt::QueuedConnection);
        connect(camera, &CameraManager::sigScannerConnect, this, showLink(ScannerLinkState::Connected),
                Qt::QueuedConnection);
        connect(camera, &CameraManager::sigScannerDisconnect, this, showLink(ScannerLinkState::Absent),
                Qt::QueuedConnection);
        nl::ScannerInfo connected;
        if (m_statusBar != nullptr && camera->isConnected(0) && camera->getOnlineDeviceInfo(connected, 0)) {
            m_statusBar->setScanner(ScannerLinkState::Connected, static_cast<int>(connected.connectMode));
        }
        // Emitted off the GUI thread: the handler runs queued on it.
        connect(camera, &CameraManager::sigScannerDisconnect, this, [this] {
            if (m_fullViewButton != nullptr && m_frame->workMode() == NaloFrame::WORK_MODE_SCAN && m_viewRetracted) {
                m_fullViewButton->show();
            }
        }, Qt::QueuedConnection);
    } else {
        // Without a camera manager the request comes straight back.
        connect(this, &NlMainWindow::sigViewRetractionRatioChanged, this,
                &NlMainWindow::slotViewRetractionRatioChanged);
    }
    if (QAction* menuEntry = action(nlaction::ACTION_PENETRATE_SELECT)) {
        connect(menuEntry, &QAction::triggered, this, [this] {
            if (QAction* tool = action(nlaction::ACTION_SELECT_PENETRATE)) {
                tool->trigger();
            }
        });
    }
    if (m_usbToast != nullptr) {
        connect(m_usbToast, &NlUsbToast::sigClose, this, &NlMainWindow::sigCloseUsbToast);
    }
}

void NlMainWindow::keyPressEvent(QKeyEvent* event)
{
    const int mode = m_frame != nullptr ? m_frame->workMode() : 0;
    if (mainkeys::switchesScanView(event->modifiers(), event->key(), mode)) {
        emit sigViewRetractionRatioChanged();
        qInfo() << "keyPressEvent triger viewRetractionRatioSwitchAct ";
    }
}

void NlMainWindow::keyReleaseEvent(QKeyEvent*) {}

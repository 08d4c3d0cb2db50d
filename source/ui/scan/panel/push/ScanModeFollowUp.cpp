/*
 * Starts a one-shot timer and then calls the main window's signal and slot by name, so that a
 * plain QObject pointer is enough.
 */
#include "ScanModeFollowUp.h"

#include "ScanPanelTimings.h"

#include <QAction>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

void scheduleModeFollowUp(QObject* mainWindow, QAction* scanItem, int scanItemId)
{
    if (!mainWindow) {
        return;
    }
    QPointer<QAction> item(scanItem);
    QTimer::singleShot(ScanPanelTimings::current().modeFollowUpMs, mainWindow, [mainWindow, item, scanItemId] {
        // The direct connection makes this announcement finish before the item is dispatched.
        QMetaObject::invokeMethod(mainWindow, "sigActionChanged", Qt::DirectConnection, Q_ARG(int, scanItemId));
        if (item) {
            QMetaObject::invokeMethod(mainWindow, "onEditActionTriggered", Qt::DirectConnection,
                                      Q_ARG(QAction*, item.data()));
        }
    });
}

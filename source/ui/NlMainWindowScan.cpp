// The scan-mode actions and the window's own keys (the wiring: NlMainWindowWiring.cpp).
#include "NlMainWindow.h"

#include "MainActionTable.h"
#include "MainWindowKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QtDebug>

// Walks the shared action table and builds the entries whose builder is ScanActions; the others
// are skipped. The window is the parent of each new action and so deletes it.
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
        // Qt fires an action's shortcut only while the action belongs to a widget, so these
        // entries are added to the window itself.
        if (def.onWindow) {
            addAction(a);
        }
        registerAction(def.id, a);
    }
}

// Without a frame the mode is 0. The three checks are separate, so one key press can set off more
// than one.
void NlMainWindow::keyPressEvent(QKeyEvent* event)
{
    const int mode = m_frame != nullptr ? m_frame->workMode() : 0;
    if (mainkeys::switchesScanView(event->modifiers(), event->key(), mode)) {
        emit sigViewRetractionRatioChanged();
        qInfo() << "keyPressEvent triger viewRetractionRatioSwitchAct ";
    }
    // Escape reaches here when no scan action takes it.
    if (mainkeys::clearsSelection(event->key())) {
        slotClearSel();
    }
    if (mainkeys::showsSubtractCursor(rememberedSelectorType(), event->modifiers(), event->key())) {
        showSubtractCursor();
    }
}

void NlMainWindow::keyReleaseEvent(QKeyEvent*) {}

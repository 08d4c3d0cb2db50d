/*
 * Searches the top-level widgets for a window the kit can anchor to.
 */
#include "NlTopWindow.h"

#include <QApplication>
#include <QMainWindow>

QWidget* nlTopWindow()
{
    QWidget* fallback = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) {
            continue;
        }
        if (qobject_cast<QMainWindow*>(w)) {
            return w;
        }
        // The loop continues after this, since a later main window still wins.
        if (!fallback && !w->isModal() && !w->inherits("QMenu") && !(w->windowFlags() & Qt::Tool)) {
            fallback = w;
        }
    }
    return fallback;
}

#include "NlActivationKeeper.h"

#include "NlTopWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWindow>
#include <QWidget>

namespace {

bool takesActivation(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_ShowWithoutActivating)
        || w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return false;
    }
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

class ActivationKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType()) {
            return false;
        }
        auto* w = static_cast<QWidget*>(watched);
        if (!takesActivation(w)) {
            return false;
        }
        if (type == QEvent::Show) {
            QWidget* active = QApplication::activeWindow();
            if (active != nullptr && active != w) {
                m_below.insert(w, active);
            }
            return false;
        }
        QPointer<QWidget> below = m_below.take(w);
        if (below.isNull() || !below->isVisible()) {
            // Opened over nothing of ours (the start page before the main
            // window came up): the program's main window, when it shows.
            QWidget* top = nlTopWindow();
            below = top != w ? top : nullptr;
        }
        // Only a window that has the activation hands it on, and only when
        // the program hides it: a minimised window leaves it where the
        // desktop puts it. (The widgets' active window is already cleared
        // here; the window system's focus window changes later.)
        const bool hadFocus = w->windowHandle() != nullptr && QGuiApplication::focusWindow() == w->windowHandle();
        if (event->spontaneous() || !hadFocus || below.isNull() || !below->isVisible() || below->isMinimized()) {
            return false;
        }
        below->activateWindow();
        return false;
    }

private:
    QHash<QWidget*, QPointer<QWidget>> m_below;
};

} // namespace

void nlKeepActivationAcrossWindows(QApplication& app)
{
    static const char* const kInstalled = "nlActivationKeeper";
    if (app.property(kInstalled).toBool()) {
        return;
    }
    app.setProperty(kInstalled, true);
    app.installEventFilter(new ActivationKeeper(&app));
}

#include "NlActivationKeeper.h"

#include "NlTopWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Windows that take the activation when they show and give it up when they
// close: not menus, tool tips, splash screens, nor windows asked to show
// without activating.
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

// How often, and how long apart, the hand-back looks again when a window
// opened after the closed one: the activation its opener asked for may still
// be on its way from the window system.
constexpr int kSettleLooks = 6;
constexpr int kSettleLookMs = 50;

bool canTakeActivation(const QWidget* w)
{
    return w != nullptr && w->isVisible() && !w->isMinimized() && takesActivation(w);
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
            shown(w);
        } else {
            hidden(w, event->spontaneous());
        }
        return false;
    }

private:
    void shown(QWidget* w)
    {
        QWidget* active = QApplication::activeWindow();
        if (active != nullptr && active != w) {
            m_below.insert(w, active);
            // A window destroyed while it shows gets no hide: its entry
            // must not outlive it (a new window at its address would find
            // it).
            connect(w, &QObject::destroyed, this, &ActivationKeeper::forget, Qt::UniqueConnection);
        }
        if (m_scheduled) {
            m_shownSince = true;
        }
    }

    void hidden(QWidget* w, bool spontaneous)
    {
        const QPointer<QWidget> below = m_below.take(w);
        if (m_scheduled && m_target == w) {
            // The window the activation was going back to closed as well
            // (a dialog closed together with its message box).
            m_target = below;
        }
        // Only a window that has the activation hands it on, and only when
        // the program hides it: a minimised window leaves it where the
        // desktop puts it. (The widgets' active window is already cleared
        // here; the window system's focus window changes later.)
        const QWindow* handle = w->windowHandle();
        if (spontaneous || handle == nullptr || QGuiApplication::focusWindow() != handle) {
            return;
        }
        m_target = below;
        if (!m_scheduled) {
            m_scheduled = true;
            m_shownSince = false;
            // Once the code that closed the window has returned to the
            // event loop: it may be opening the next window right now.
            QTimer::singleShot(0, this, [this] { handBack(0); });
        }
    }

    void forget(QObject* gone)
    {
        m_below.remove(gone);
    }

    void handBack(int look)
    {
        const QWindow* focus = QGuiApplication::focusWindow();
        if (focus != nullptr && focus->isVisible()) {
            finish();
            return;  // a window of ours has it already
        }
        if (QApplication::activePopupWidget() != nullptr) {
            finish();
            return;  // an open menu holds the keys; the window below it keeps its state
        }
        const QWindow* modalWindow = QGuiApplication::modalWindow();
        QWidget* modal = QApplication::activeModalWidget();
        if (modalWindow != nullptr && (modal == nullptr || modal->windowHandle() != modalWindow)) {
            finish();
            return;  // a modal window that is none of our widgets (a desktop dialog) has the say
        }
        if (modal == nullptr && m_shownSince && look < kSettleLooks) {
            // A window opened meanwhile may have asked for the activation
            // itself: it is left to get it.
            QTimer::singleShot(kSettleLookMs, this, [this, look] { handBack(look + 1); });
            return;
        }
        QWidget* target = m_target.data();
        if (modal != nullptr) {
            // The dialog still open on top is where the user is; a window
            // below it would only pass the activation on to it.
            target = modal;
        } else if (!canTakeActivation(target)) {
            target = nlTopWindow();
        }
        finish();
        if (canTakeActivation(target)) {
            target->activateWindow();
        }
    }

    void finish()
    {
        m_scheduled = false;
        m_shownSince = false;
        m_target.clear();
    }

    QHash<const QObject*, QPointer<QWidget>> m_below;
    QPointer<QWidget> m_target;
    bool m_scheduled = false;
    bool m_shownSince = false;  // a window showed while the hand-back waited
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

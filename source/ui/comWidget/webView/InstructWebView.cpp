/*
 * Fits the view's height to its page and keeps wheel and gesture input from reaching the page.
 * Each finished load asks the page for its height by script, and the answer comes back later
 * through applyPageHeight. Separately, event() installs the view as filter on its input child, and
 * eventFilter swallows the unwanted events there.
 */
#include "InstructWebView.h"

#include <QChildEvent>
#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>

InstructWebView::InstructWebView(QWidget* parent)
    : QWebEngineView(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    setObjectName(QStringLiteral("instructWebView"));
    page()->setBackgroundColor(QColor(QStringLiteral("#3D3D3D")));
    connect(this, &QWebEngineView::loadFinished, this, &InstructWebView::handleLoadFinished);
}

bool InstructWebView::applyPageHeight(int height)
{
    // The stored height starts at 0, so an answer that is not a number, which toInt turns into 0,
    // changes nothing before the first real height.
    if (height == m_pageHeight) {
        return false;
    }
    setFixedHeight(height);
    m_pageHeight = height;
    return true;
}

void InstructWebView::handleLoadFinished()
{
    // The page may belong to another owner and answer after this view is
    // destroyed; the guard and the serial keep such answers away.
    const quint64 serial = ++m_measureSerial;
    QPointer<InstructWebView> self(this);
    page()->runJavaScript(QStringLiteral("document.body.scrollHeight;"), [self, serial](const QVariant& answer) {
        // The view is tested first because the serial is read from it. If loads 1 and 2 have
        // finished, a late answer to load 1 finds the serial at 2 and is dropped.
        if (!self || serial != self->m_measureSerial) {
            return;
        }
        self->applyPageHeight(answer.toInt());
    });
}

bool InstructWebView::event(QEvent* event)
{
    if (event->type() == QEvent::ChildPolished && !m_watchedChild) {
        auto* childEvent = static_cast<QChildEvent*>(event);
        m_watchedChild = childEvent->child();
        if (m_watchedChild) {
            m_watchedChild->installEventFilter(this);
        }
    }
    return QWebEngineView::event(event);
}

bool InstructWebView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the event before the watched child sees it.
    if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Acts as an event filter that changes a push button's icon when the pointer enters or leaves it.
 */
#include "ButtonHoverWatcher.h"

#include <QDebug>
#include <QEvent>
#include <QPushButton>

ButtonHoverWatcher::ButtonHoverWatcher(const QString& normalIcon, const QString& hoverIcon, QObject* parent)
    : QObject(parent)
    , m_normalIcon(normalIcon)
    , m_hoverIcon(hoverIcon)
{
}

bool ButtonHoverWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // The button is taken from the event, not from a stored pointer, so one watcher can serve
    // several buttons; other objects pass through unfiltered.
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button) {
        return false;
    }
    if (event->type() == QEvent::Enter) {
        button->setIcon(QIcon(m_hoverIcon));
        qDebug() << button->icon();
        return true;
    }
    if (event->type() == QEvent::Leave) {
        button->setIcon(QIcon(m_normalIcon));
        qDebug() << button->icon();
        return true;
    }
    return false;
}

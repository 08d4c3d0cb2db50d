/*
 * Shows a message for a set time, then hides it and runs a callback. A new message first stops a
 * running countdown, then sizes and places the label, stores its callback and restarts the same
 * single-shot timer, whose timeout leads to onExpired.
 */
#include "CalibCollectionComple.h"

#include "LogRecord.h"

#include <QMargins>
#include <QTimer>

#include <utility>

CalibCollectionComple::CalibCollectionComple(QWidget* parent)
    : CalibCollectionComple(parent, QStringLiteral("calibCollectionCompleLabel"), 72, QMargins(32, 24, 32, 24), true)
{
}

CalibCollectionComple::CalibCollectionComple(QWidget* parent, const QString& objectName, int height,
                                             const QMargins& margins, bool logStop)
    : QLabel(parent)
    , m_timer(new QTimer(this))
    , m_logStop(logStop)
{
    setObjectName(objectName);
    setFixedHeight(height);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(margins);
    connect(m_timer, &QTimer::timeout, m_timer, [this] { onExpired(); }, Qt::DirectConnection);
}

void CalibCollectionComple::showText(QString text, std::function<void()> callback, int intervalMs, int dx, int dy)
{
    if (m_timer->isActive()) {
        if (m_logStop) {
            NL_INFO << "timer stop";
        }
        m_timer->stop();
    }
    m_timer->setSingleShot(true);
    m_timer->setInterval(intervalMs);
    setText(text);
    // The height is fixed, so this fits the width to the new text; it must come before centring,
    // which uses the resulting frame size.
    adjustSize();
    if (QWidget* parent = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(parent->rect().center());
        move(frame.topLeft());
    }
    if (dx != 0 || dy != 0) {
        move(frameGeometry().x() + dx, frameGeometry().y() + dy);
    }
    show();
    m_callback = std::move(callback);
    NL_INFO << "timer start";
    m_timer->start();
}

void CalibCollectionComple::onExpired()
{
    // Hiding comes before the callback, so a callback that calls showText again leaves its new
    // message visible.
    hide();
    if (m_callback) {
        // The callback may show the next message (replacing m_callback) or
        // delete this label: run a copy and touch nothing afterwards.
        const std::function<void()> callback = m_callback;
        callback();
    }
}

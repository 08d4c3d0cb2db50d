#include "NlProcessDialog.h"

#include "LogRecord.h"

#include <QPainter>
#include <QTimerEvent>
#include <cmath>

NlProcessDialog::NlProcessDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
}

NlProcessDialog::~NlProcessDialog()
{
    NL_INFO << "~NlProcessDialog,kill m_startTimerId :" << m_startTimerId;
    if (m_startTimerId != 0) {
        NL_INFO << "killTimer";
        killTimer(m_startTimerId);
        m_startTimerId = 0;
    }
}

void NlProcessDialog::setProgressFunc(std::function<int()> progressFunc)
{
    // Stored on the dialog's thread: a poll may be running there right now.
    QMetaObject::invokeMethod(
        this,
        [this, progressFunc]() {
            m_progressFunc = progressFunc;
            if (m_startTimerId != 0) {
                NL_INFO << "kill m_startTimerId :" << m_startTimerId;
                killTimer(m_startTimerId);
                m_startTimerId = 0;
            }
            NL_INFO << "startTimer";
            m_startTimerId = startTimer(m_interval, Qt::CoarseTimer);
        },
        Qt::AutoConnection);
}

void NlProcessDialog::setPollInterval(int ms)
{
    m_interval = ms;
    if (m_startTimerId != 0) {
        NL_INFO << "killTimer";
        killTimer(m_startTimerId);
        m_startTimerId = 0;
    }
    NL_INFO << "startTimer";
    m_startTimerId = startTimer(m_interval, Qt::CoarseTimer);
}

void NlProcessDialog::stopProgressTimer()
{
    if (m_startTimerId != 0) {
        NL_INFO << "kill m_startTimerId :" << m_startTimerId;
        killTimer(m_startTimerId);
        m_startTimerId = 0;
    }
}

void NlProcessDialog::timerEvent(QTimerEvent* event)
{
    Q_UNUSED(event)
    if (!m_progressFunc) {
        updateProgress(0);
    } else {
        updateProgress(m_progressFunc());
    }
}

void NlProcessDialog::paintShadowedPanel(QPainter& painter, int shadowWidth)
{
    const int m = shadowWidth;
    const int w = width();
    const int h = height();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ringColor(30, 30, 30, 50);
    for (int i = 0; i < m; ++i) {
        ringColor.setAlpha(static_cast<int>(60 - std::sqrt(static_cast<double>(i)) * 20));
        painter.setPen(ringColor);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(m - i, m - i, w - 2 * m + 2 * i, h - 2 * m + 2 * i), 6.0, 6.0);
    }
    painter.setBrush(QColor(0x47, 0x47, 0x47));
    painter.drawRoundedRect(QRectF(m, m, w - 2 * m, h - 2 * m), 8, 8);
}

/*
 * Runs one poll timer that feeds a progress function's result to the subclass. m_startTimerId is 0
 * while no timer runs, and each restart kills the old timer first, so two never poll together.
 */
#include "NlProcessDialog.h"

#include "LogRecord.h"
#include "NlShadowPanel.h"

#include <QPainter>
#include <QTimerEvent>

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

// From the dialog's own thread this takes effect before returning; from another thread it is
// queued, and the old function may still be polled meanwhile. Whatever the function captures must
// outlive the polling.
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

// Starts polling even if no timer was running, so it also resumes after stopProgressTimer, which
// keeps the stored function.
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

// The timer id is not checked: any other timer started on this object would poll as well.
void NlProcessDialog::timerEvent(QTimerEvent* event)
{
    Q_UNUSED(event)
    if (!m_progressFunc) {
        updateProgress(0);
    } else {
        updateProgress(m_progressFunc());
    }
}

// The leading :: selects the free function, which this method's own name would otherwise hide.
void NlProcessDialog::paintShadowedPanel(QPainter& painter, int shadowWidth)
{
    ::paintShadowedPanel(painter, size(), shadowWidth, QColor(0x47, 0x47, 0x47), 6.0, 8.0);
}

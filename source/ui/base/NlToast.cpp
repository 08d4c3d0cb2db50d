#include "NlToast.h"

#include "LogRecord.h"

#include <QFontMetrics>
#include <QMutex>
#include <QTimerEvent>
#include <functional>

namespace {

QMutex s_instanceMutex;
NlToast* s_instance = nullptr; // null before the first use and after destruction
int s_toastWidth = 700;
int s_toastPosition = 3;
NlToast::Placement s_placement;

} // namespace

NlToast::NlToast(QWidget* parent)
    : QLabel(parent)
{
    // The style sheet's padding gives the label a frame width, and a label
    // with a frame indents its text by an "x" unless told otherwise: that
    // indent would leave the text too little of the width it is given.
    setIndent(0);
}

NlToast::~NlToast()
{
    NL_DEBUG << "~NlToast end";
    QMutexLocker lock(&s_instanceMutex);
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

NlToast* NlToast::instance()
{
    NlToast* toast = nullptr;
    {
        QMutexLocker lock(&s_instanceMutex);
        if (!s_instance) {
            s_instance = new NlToast(nullptr);
        }
        toast = s_instance;
    }
    toast->setObjectName(QStringLiteral("nlToast"));
    return toast;
}

void NlToast::showToast(const QString& text, QWidget* parent, int position, int durationMs)
{
    if (!parent) {
        return;
    }
    NlToast* toast = instance();
    // Measured in the font the style sheets give it over this parent: a
    // toast made a moment ago has not taken it yet, and its text would wrap.
    if (toast->parentWidget() != parent) {
        toast->setParent(parent);
    }
    toast->ensurePolished();
    s_toastWidth = qMin(700, QFontMetrics(toast->font()).boundingRect(text).width() + 70);
    s_toastPosition = position;
    toast->showOver(text, parent, durationMs, [parent](const QSize& size) {
        const int pw = parent->width();
        const int ph = parent->height();
        switch (s_toastPosition) {
        case 1:
            return QPoint((pw - size.width()) / 2, 0);
        case 2:
            return QPoint(0, ph / 2);
        case 3:
            return QPoint((pw - size.width()) / 2, ph / 2);
        case 4:
            return QPoint((pw - size.width()) / 2, ph - size.height() - 5);
        default:
            return QPoint(0, 0);
        }
    });
}

void NlToast::showToastGlobal(const QString& text, QWidget* parent, const QPoint& globalPos, int durationMs)
{
    if (!parent) {
        return;
    }
    instance()->showOver(text, parent, durationMs, [parent, globalPos](const QSize& size) {
        QPoint pos = parent->mapFromGlobal(globalPos);
        pos.rx() -= size.width() / 2;
        return pos;
    });
}

void NlToast::setToastWidth(int width)
{
    s_toastWidth = width;
}

void NlToast::setPlacement(Placement placement)
{
    s_placement = std::move(placement);
}

NlToast* NlToast::current()
{
    QMutexLocker lock(&s_instanceMutex);
    return s_instance;
}

void NlToast::showOver(const QString& text, QWidget* parent, int durationMs,
                       const std::function<QPoint(const QSize&)>& pos)
{
    if (parentWidget() != parent) {
        setParent(parent);
    }
    setText(text);
    setFixedWidth(s_toastWidth);
    setWordWrap(true);
    adjustSize();
    move(pos(size()));
    if (s_placement) {
        move(s_placement(parent, geometry()).topLeft());
    }

    NL_INFO << "killTimer";
    if (m_timerId != 0) {
        killTimer(m_timerId);
    }
    NL_INFO << "startTimer";
    m_timerId = startTimer(durationMs, Qt::CoarseTimer);

    NL_INFO << "toast shows: " << text;
    show();
    raise();
}

void NlToast::timerEvent(QTimerEvent* event)
{
    NL_INFO << "killTimer";
    killTimer(event->timerId());
    m_timerId = 0;
    hide();
}

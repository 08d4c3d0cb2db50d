/*
 * Follows the focus and hide events of the whole application through one event filter and shows or
 * hides a single covering widget accordingly. The filter only watches: it lets the events through
 * to their receivers.
 */
#include "NlMaskWidget.h"

#include "NlTopWindow.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWindow>

namespace {

// The QPointer turns null when the covered window deletes its child mask, which tells instance()
// to build a new one.
QPointer<NlMaskWidget>& sharedMask()
{
    static QPointer<NlMaskWidget> mask;
    return mask;
}

} // namespace

NlMaskWidget::NlMaskWidget(QWidget* parent)
    : QWidget(parent)
{
    hide();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    qApp->installEventFilter(this);
}

NlMaskWidget* NlMaskWidget::instance()
{
    QPointer<NlMaskWidget>& mask = sharedMask();
    if (!mask) {
        mask = new NlMaskWidget(nlTopWindow());
    }
    return mask;
}

void NlMaskWidget::setCoveredWindow(QWidget* window)
{
    NlMaskWidget* mask = instance();
    if (mask->parentWidget() != window) {
        mask->setParent(window, mask->windowFlags());
        mask->hide();
    }
}

bool NlMaskWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        // While another modal window is still open, as with nested dialogs, the mask stays.
        if (!QGuiApplication::modalWindow()) {
            hide();
        }
    } else if (event->type() == QEvent::FocusIn && QGuiApplication::modalWindow()) {
        QWidget* modal = QApplication::activeModalWidget();
        // A mask without a window to cover would be a window of its own.
        if (modal && !modal->property("dontShowMask").toBool() && parentWidget()) {
            setFixedSize(parentWidget()->width(), parentWidget()->height());
            show();
            raise();
        }
    }
    return QObject::eventFilter(watched, event);
}

void NlMaskWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // With its own paintEvent, a QWidget subclass must draw PE_Widget itself for a style sheet
    // background to appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

/*
 * Recomputes on each mouse move which entry lies under the cursor and stores the answer in the
 * property of its widget.
 */
#include "NlIconMenu.h"

#include <QMouseEvent>
#include <QStyle>
#include <QWidgetAction>

NlIconMenu::NlIconMenu(QWidget* parent)
    : QMenu(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty("TypeName", QStringLiteral("NlIconMenu"));
}

void NlIconMenu::addWidgetAction(QWidgetAction* action)
{
    // An action without a widget has nothing to carry the property and is not added.
    if (!action || !action->defaultWidget()) {
        return;
    }
    addAction(action);
    action->defaultWidget()->setProperty("isHover", false);
}

void NlIconMenu::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    for (QAction* a : actions()) {
        auto* widgetAction = qobject_cast<QWidgetAction*>(a);
        QWidget* w = widgetAction ? widgetAction->defaultWidget() : nullptr;
        if (!w) {
            continue;
        }
        const bool over = p.x() > 0 && p.x() < width() && coversY(p.y(), w->y(), w->height());
        w->setProperty("isHover", over);
        // Qt does not re-evaluate property selectors when a dynamic property changes; unpolishing
        // and polishing again applies the matching rule.
        style()->unpolish(w);
        style()->polish(w);
    }
    update();
}

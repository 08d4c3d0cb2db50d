#include "ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace nlbase {
namespace {

class ScrollAreaAccessible final : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && area() != nullptr; }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList list = children();
        if (index < 0 || index >= list.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(list.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr || child->object() == nullptr || !child->object()->isWidgetType()) {
            return -1;
        }
        return children().indexOf(static_cast<QWidget*>(child->object()));
    }

private:
    QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(object()); }

    QWidgetList children() const
    {
        QWidgetList list;
        const QAbstractScrollArea* scrollArea = area();
        if (scrollArea == nullptr) {
            return list;
        }
        if (QWidget* viewport = scrollArea->viewport()) {
            list.append(viewport);
        }
        // A scroll bar sits in a container widget of the area's.
        for (const QScrollBar* bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
            if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr) {
                list.append(bar->parentWidget());
            }
        }
        QWidget* corner = scrollArea->cornerWidget();
        if (corner != nullptr && corner->isVisible()) {
            list.append(corner);
        }
        return list;
    }
};

QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object)
{
    // Asked class by class from the object's own up to QObject, before Qt's
    // factory for the same class: a view with an interface of its own (item
    // views, text edits) has it from a class further down.
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea")) {
        return new ScrollAreaAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

void installScrollAreaAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&scrollAreaFactory);
        return true;
    }();
    (void)installed;
}

} // namespace nlbase

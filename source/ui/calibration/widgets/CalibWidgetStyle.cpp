#include "CalibWidgetStyle.h"

#include <QFile>

// Outside any namespace, as the resource's initialiser is.
static void initCalibWidgetResources()
{
    Q_INIT_RESOURCE(calibwidgets);
}

namespace calibwidgets {

void ensureResources()
{
    static const bool done = [] {
        initCalibWidgetResources();
        return true;
    }();
    (void)done;
}

QString styleSheet()
{
    static const QString text = [] {
        ensureResources();
        QFile file(QStringLiteral(":/calibwidgets/res/calibwidgets.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

} // namespace calibwidgets

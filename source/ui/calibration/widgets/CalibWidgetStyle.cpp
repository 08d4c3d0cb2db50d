/*
 * Registers the widgets' built-in resources and reads texts from them; styleSheet loads its rules
 * on first use and keeps them for later calls.
 */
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
    // The static's initialiser runs once, even when first calls coincide.
    static const bool done = [] {
        initCalibWidgetResources();
        return true;
    }();
    (void)done;
}

QString resourceText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString styleSheet()
{
    static const QString text = [] {
        // Registration must come before the read.
        ensureResources();
        return resourceText(QStringLiteral(":/calibwidgets/res/calibwidgets.qss"));
    }();
    return text;
}

} // namespace calibwidgets

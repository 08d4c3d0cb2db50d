#include "OtaDialogStyle.h"

#include "NlBaseResources.h"

#include <QFile>

// Outside any namespace, as the resource's initialiser is.
static void initDialogResources()
{
    Q_INIT_RESOURCE(otadialogs);
}

namespace otadialogs {

QString styleSheet()
{
    static const QString text = [] {
        initDialogResources();
        // The kit's pictures (warning, error, success and help icons).
        nlInitBaseResources();
        QFile file(QStringLiteral(":/otadialogs/otadialogs.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

} // namespace otadialogs

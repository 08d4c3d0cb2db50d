#include "GuideStyle.h"

#include "NlBaseResources.h"

#include <QFile>

// Outside any namespace, as the resource's initialiser is.
static void initGuideResources()
{
    Q_INIT_RESOURCE(guide);
}

namespace guidestyle {

QString styleSheet()
{
    static const QString text = [] {
        initGuideResources();
        nlInitBaseResources();
        QFile file(QStringLiteral(":/guide/guide.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

} // namespace guidestyle

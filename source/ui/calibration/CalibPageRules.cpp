/*
 * Chooses the pages' texts and computes overlay positions from plain values, and loads their
 * shared style sheet. The geometry functions take the current sizes on each call, so callers must
 * ask again after a resize. Only the style sheet is kept between calls.
 */
#include "CalibPageRules.h"

#include "CalibSharedTables.h"
#include "CalibWidgetStyle.h"

#include <QCoreApplication>

// Outside any namespace, as the resource's initialiser is.
static void initPageResources()
{
    Q_INIT_RESOURCE(calibpages);
}

namespace calibpages {

namespace {

QString endText(const char* text)
{
    return QCoreApplication::translate("CalibScannerPageEnd", text);
}

} // namespace

QString styleSheet()
{
    // The first call registers the resource and then reads the sheet; later calls return the
    // stored text. The order matters, since a resource linked from a static library cannot be
    // found before it is registered.
    static const QString text = [] {
        initPageResources();
        return calibwidgets::resourceText(QStringLiteral(":/calibpages/calibpages.qss"));
    }();
    return text;
}

QString endHintText(int deviceType, bool restartOnExit)
{
    if (!restartOnExit) {
        return endText("点击完成返回启动页");
    }
    switch (deviceType) {
    case CalibSharedTables::kCompanionNearType:
        return QStringLiteral("%1\n%2").arg(endText("点击完成返回启动页，QUENDA将会自动重启"),
                                            endText("点击“切换相机”可进行远景相机的精度检测"));
    case CalibSharedTables::kCompanionFarType:
        return endText("点击完成返回启动页，QUENDA将会自动重启");
    default:
        return endText("点击完成返回启动页，相机将会自动重启");
    }
}

bool offersFarCamera(int deviceType, bool restartOnExit)
{
    return deviceType == CalibSharedTables::kCompanionNearType && restartOnExit;
}

QRect tipStripGeometry(const QRect& view)
{
    return QRect(view.left(), view.bottom() + 20, view.right() - view.left(), 80);
}

QRect scanLightGeometry(const QRect& view)
{
    // A view of 800 by 600 at (120, 100) gives a light of 200 by 300. Centring yields the offset
    // (300, 150), and adding the view's corner places it at (420, 250).
    const QSize size(view.width() / 4, view.height() / 2);
    return QRect(centredPosition(view.size(), size) + view.topLeft(), size);
}

QPoint centredPosition(const QSize& outer, const QSize& inner)
{
    // An inner box larger than the outer one gives negative coordinates, so it overhangs on both
    // sides.
    return QPoint((outer.width() - inner.width()) / 2, (outer.height() - inner.height()) / 2);
}

QPoint demoButtonPosition(int pageWidth, int buttonWidth)
{
    return QPoint(pageWidth - buttonWidth - 24, 58);
}

} // namespace calibpages

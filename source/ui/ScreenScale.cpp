/*
 * Turns the X screen's pixel size into a scale text and stores it in the environment, where Qt
 * looks when the application object is built.
 */
#include "ScreenScale.h"

#include "NaloScanConfig.h"

#include <QString>
#include <QtGlobal>

#ifdef NALOSCAN_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace ScreenScale {

QByteArray factorText(int width, int height)
{
    const float factor = NaloScanConfig::scaleFactorForScreen(width, height);
    // Six significant digits hide float rounding: 1.1f widens to about 1.10000002 and still prints
    // as "1.1".
    return QString::number(static_cast<double>(factor), 'g', 6).toLatin1();
}

QSize primaryScreenSize()
{
#ifdef NALOSCAN_HAVE_X11
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return {};
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return {};
    }
    const int screen = DefaultScreen(display);
    const QSize size(DisplayWidth(display, screen), DisplayHeight(display, screen));
    XCloseDisplay(display);
    return size;
#else
    return {};
#endif
}

QByteArray applyScaleFactor()
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        return qgetenv("QT_SCALE_FACTOR");
    }
    const QSize size = primaryScreenSize();
    // With no reachable display the size is empty, so the text is "1".
    const QByteArray text = size.isEmpty() ? QByteArray("1") : factorText(size.width(), size.height());
    qputenv("QT_SCALE_FACTOR", text);
    return text;
}

} // namespace ScreenScale

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Plain rules of the board QR page, the result page and the far-camera
// dialog: texts chosen from the run's state, where the board page's
// overlays go, and the pages' style rules.
namespace calibpages {

// The style rules of the three pages (object names), for the calibration
// window to apply on itself; the far-camera dialog gets them through its
// parent.
QString styleSheet();

// The result page's line under "标定完成" (translated): back to the start
// page, and whether the scanner restarts by itself. The near camera of the
// companion scanner (device type 10) also points at the far-camera check.
QString endHintText(int deviceType, bool restartOnExit);

// Whether the result page offers the switch to the far camera: the near
// camera of the companion scanner has been calibrated and written.
bool offersFarCamera(int deviceType, bool restartOnExit);

// The board page's error strip: 20 pixels under the image view, 80 high,
// from the view's left to its right edge (view in page coordinates).
QRect tipStripGeometry(const QRect& view);

// The scan light over the image view: a quarter of its width, half its
// height, centred on it (view in page coordinates).
QRect scanLightGeometry(const QRect& view);

// Top-left corner of a box of size inner centred in a box of size outer.
QPoint centredPosition(const QSize& outer, const QSize& inner);

// The board page's demonstration button: 24 pixels from the right edge,
// 58 from the top.
QPoint demoButtonPosition(int pageWidth, int buttonWidth);

} // namespace calibpages

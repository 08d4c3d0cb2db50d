/*
 * Computes colours, material presets, context-menu states, light-handle positions and selector
 * parameters from plain arguments, keeping nothing between calls. The light direction travels both
 * ways: text is parsed into two fractions that place the handle, and a dragged handle is clamped
 * and turned back into fractions that can be written as text. The menu rule is a series of
 * overrides, in which later checks can take back what earlier ones granted.
 */
#include "ViewContainerRules.h"

#include <algorithm>

#include <QStringList>

namespace viewrules {

Rgba toRgba(const QColor& color)
{
    return {{color.red() / 255.0f, color.green() / 255.0f, color.blue() / 255.0f, color.alpha() / 255.0f}};
}

QColor defaultColor(int colorType)
{
    switch (colorType) {
    case 1:
        return QColor(0, 244, 110);
    case 2:
        return QColor(246, 125, 64);
    case 3:
    case 5:
        return QColor(255, 73, 75);
    case 4:
        return QColor(229, 229, 231);
    default:
        return QColor(27, 144, 217);
    }
}

Rgba colorMaskColor(int type)
{
    QColor c;
    switch (type) {
    case 1:
        c = QColor(200, 200, 200);
        break;
    case 2:
        c = QColor(179, 107, 107);
        break;
    case 3:
        c = QColor(202, 204, 239);
        break;
    default:
        c = QColor(1, 114, 194);
        break;
    }
    return toRgba(c);
}

std::vector<Rgba> materialPreset(int type)
{
    switch (type) {
    case 0:
        return {{{10, 0, 10, 0}}, {{0.2f, 0.2f, 0.2f, 1}}, {{0.7f, 0.7f, 0.7f, 1}}, {{0, 0, 0, 1}}, {{1, 1, 1, 1}}};
    case 2:
        return {{{10, 0, 10, 0}}, {{0.2f, 0.2f, 0.2f, 1}}, {{0.5f, 0.5f, 0.5f, 1}}, {{1, 1, 1, 1}}, {{16, 16, 16, 16}}};
    default:
        return {{{10, 0, 10, 0}}, {{0.1f, 0.1f, 0.1f, 1}}, {{0.8f, 0.8f, 0.8f, 1}}, {{0.3f, 0.3f, 0.3f, 1}},
                {{16, 16, 16, 16}}};
    }
}

bool parseLightingDirection(const QString& text, float& x, float& y)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // Splitting keeps empty parts, so "0.4," passes here and fails at the number check, while
    // "1,2,3" is refused at once.
    if (parts.size() != 2) {
        return false;
    }
    bool okX = false;
    bool okY = false;
    const float px = parts[0].trimmed().toFloat(&okX);
    const float py = parts[1].trimmed().toFloat(&okY);
    if (!okX || !okY) {
        return false;
    }
    // Written only after both numbers have parsed, so on failure the caller's values stay as they
    // were.
    x = px;
    y = py;
    return true;
}

QString lightingDirectionText(float x, float y)
{
    return QStringLiteral("%1,%2").arg(QString::number(x, 'g', 6), QString::number(y, 'g', 6));
}

ContextMenuEnables contextMenuEnables(const ContextMenuFacts& facts)
{
    ContextMenuEnables out;
    const bool scanNode = facts.hasNode && (facts.nodeType == 2 || facts.nodeType == 4 || facts.nodeType == 5);
    if (scanNode && facts.isScanDocument && facts.hasOriginCloud) {
        // A colour model can be continued only in camera scan mode 4, other models in whatever
        // mode.
        out.continueScan = !(facts.isColorModel && facts.cameraScanMode != 4);
    } else {
        out.continueScan = false;
        out.keyFrameEnabled = false;
    }
    switch (facts.scanState) {
    case 1:
    case 2:
        out.gridShown = false;
        out.continueScan = false;
        out.keyFrameEnabled = false;
        break;
    case 3:
        out.continueScan = false;
        out.keyFrameEnabled = false;
        break;
    default:
        // A missing current model disables the whole menu only outside preview, scanning and
        // pause.
        if (facts.currentModelIndex == -1) {
            out.allEnabled = false;
        }
        break;
    }
    // Comes after the state switch and can only withdraw continueScan, never grant it.
    out.continueScan = out.continueScan && facts.scannerConnected;
    if (facts.rendererDataType == 4) {
        out.continueScan = false;
        out.keyFrameEnabled = false;
    }
    out.keyFrameAdded = facts.keyFrameAllowed;
    return out;
}

QPoint lightHandleCentre(const LightHandleArea& area, float x, float y)
{
    // With width 1000, side panel 200 and x 0.5 this gives 780 * 0.5 + 20 = 410.
    const int px = static_cast<int>(static_cast<float>(area.width - area.sidePanel - 20) * x + 20.0f);
    const int py = static_cast<int>(static_cast<float>(area.height - 200) * y + 100.0f);
    return {px, py};
}

QPoint clampLightHandle(const LightHandleArea& area, QPoint topLeft)
{
    // Upper bounds first, so that a container too small for the range keeps
    // the handle at the lower bound rather than past it.
    const int hx = std::max(30, std::min(topLeft.x(), area.width - area.sidePanel - 50));
    const int hy = std::max(110, std::min(topLeft.y(), area.height - 142));
    return {hx, hy};
}

void lightFractions(const LightHandleArea& area, QPoint topLeft, float& x, float& y)
{
    const int w = area.width - 20 - area.sidePanel;
    const int h = area.height - 200;
    // Inverts lightHandleCentre for a corner 16 pixels left of and above the centre: centre 410
    // means corner 394, less 4 is 390, and 390 / 780 gives 0.5 again. A container with no room
    // yields 0 instead of a division by zero.
    x = w > 0 ? static_cast<float>(std::min(std::max(topLeft.x() - 4, 0), w)) / static_cast<float>(w) : 0.0f;
    y = h > 0 ? static_cast<float>(std::min(std::max(topLeft.y() - 84, 0), h)) / static_cast<float>(h) : 0.0f;
}

nl::SelectorParam selectorParamFrom(const QVariantMap& parameters)
{
    nl::SelectorParam param;
    // One of red, green and blue is enough to fill all four values; alpha alone leaves extraValues
    // untouched.
    if (parameters.contains(QStringLiteral("red")) || parameters.contains(QStringLiteral("green")) ||
        parameters.contains(QStringLiteral("blue"))) {
        param.extraValues = {parameters.value(QStringLiteral("red"), 0.0).toFloat(),
                             parameters.value(QStringLiteral("green"), 0.0).toFloat(),
                             parameters.value(QStringLiteral("blue"), 0.0).toFloat(),
                             parameters.value(QStringLiteral("alpha"), 1.0).toFloat()};
    }
    const QVariant polylines = parameters.value(QStringLiteral("polylines"));
    // A missing key gives an invalid QVariant, which does not convert, so the outlines keep their
    // default.
    if (polylines.canConvert<Polylines>()) {
        param.polylines = polylines.value<Polylines>();
    }
    return param;
}

} // namespace viewrules

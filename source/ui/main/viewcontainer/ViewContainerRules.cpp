#include "ViewContainerRules.h"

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
    x = px;
    y = py;
    return true;
}

QString lightingDirectionText(float x, float y)
{
    return QStringLiteral("%1,%2").arg(QString::number(x, 'g', 6), QString::number(y, 'g', 6));
}

} // namespace viewrules

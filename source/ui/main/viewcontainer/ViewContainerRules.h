#pragma once

#include "Vector3.h"

#include <QColor>
#include <QString>

#include <array>
#include <vector>

// The fixed tables and small rules of the view container, without a view.
namespace viewrules {

using Rgba = std::array<float, 4>;

// A colour as four floats, each 0-255 channel divided by 255.
Rgba toRgba(const QColor& color);

// Model colour by colour type (scan render resources, detection results).
QColor defaultColor(int colorType);

// The colour preset of the colour-mask menu by type.
Rgba colorMaskColor(int type);

// The material preset by type: five four-float entries.
std::vector<Rgba> materialPreset(int type);

// The light direction kept under common/LightingDirection: "x,y".
constexpr float kDefaultLightX = 0.42f;
constexpr float kDefaultLightY = 0.48f;
// True with x and y when the text holds exactly two numbers split by ",".
bool parseLightingDirection(const QString& text, float& x, float& y);
QString lightingDirectionText(float x, float y);

// The box of the live scan's points kept by a view container.
struct RenderBox
{
    int state = 0;
    std::array<float, 3> values{{0.0f, 0.0f, 0.0f}};
    DIZ::Vector3 lower;
    DIZ::Vector3 upper;
};

} // namespace viewrules

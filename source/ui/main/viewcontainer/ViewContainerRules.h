#pragma once

#include "SelectorParam.h"
#include "Vector3.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QVariantMap>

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

// What the context menu's enable table reads about the current model, the
// scanner and the work frame.
struct ContextMenuFacts
{
    int currentModelIndex = -1; // the project panel's current model, -1 none
    bool hasNode = false;       // the model table's current row has a node
    int nodeType = 0;           // its project-node type
    bool isScanDocument = false;
    bool hasOriginCloud = false;
    bool isColorModel = false;
    int cameraScanMode = 0;
    bool scannerConnected = false;
    int scanState = 0;          // 1 preview, 2 scanning, 3 pause
    int rendererDataType = -1;  // the current renderer's model data type, -1 none
    bool keyFrameAllowed = false; // the model table's key-frame test
};

struct ContextMenuEnables
{
    bool allEnabled = true;      // false: every entry disabled
    bool gridShown = true;       // the grid entry is added
    bool keyFrameAdded = false;  // the key-frame entry is added
    bool keyFrameEnabled = true;
    bool continueScan = false;
};

ContextMenuEnables contextMenuEnables(const ContextMenuFacts& facts);

// The light handle's geometry in container pixels. W, H the container's
// size, S the side panel's width.
struct LightHandleArea
{
    int width = 0;
    int height = 0;
    int sidePanel = 0;
};
// The handle's centre for the fractions (x, y).
QPoint lightHandleCentre(const LightHandleArea& area, float x, float y);
// The handle's top-left corner clamped to the draggable range.
QPoint clampLightHandle(const LightHandleArea& area, QPoint topLeft);
// The fractions for a handle whose top-left corner is at topLeft.
void lightFractions(const LightHandleArea& area, QPoint topLeft, float& x, float& y);

// Hole outlines for the mesh hole selector, one closed loop per hole.
using Polylines = std::vector<std::vector<DIZ::Vector3>>;

// What a selection's caller passes to the view's selector, from its
// parameters: "red", "green", "blue" and "alpha" (0 to 1, the marker colour
// of the point-for-painting selector) become extraValues in that order
// (missing channels 0, alpha 1), "polylines" (a Polylines value) the hole
// outlines. The model node, cloud and mesh come from the view's own tables.
nl::SelectorParam selectorParamFrom(const QVariantMap& parameters);

} // namespace viewrules

Q_DECLARE_METATYPE(viewrules::Polylines)

/*
 * Holds small calculations for layout, sprite and palette colours, camera distance, drag choice,
 * zoom and point thinning. The functions share no state, and each result depends on the arguments
 * alone. Two pairs build on each other: a palette index selects a colour, and the shared stride is
 * then limited for each cloud.
 */
#include "ViewRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nl::view {

ViewportLayout viewportLayout(int x, int y, int width, int height, double devicePixelRatio)
{
    ViewportLayout l;
    l.x = static_cast<int>(x * devicePixelRatio);
    l.y = static_cast<int>(y * devicePixelRatio);
    l.width = static_cast<int>(width * devicePixelRatio);
    l.height = static_cast<int>(height * devicePixelRatio);
    l.cubeSide = static_cast<int>(130 * devicePixelRatio);
    // Working from the truncated sizes keeps the cube flush with the edges: width 801 at ratio
    // 1.25 gives 1001, side 162 and cubeX 839.
    l.cubeX = l.width - l.cubeSide;
    l.cubeY = l.height - l.cubeSide;
    return l;
}

std::array<std::uint8_t, 4> discSpriteTexel(int row, int column)
{
    const float dr = static_cast<float>(row - 16);
    const float dc = static_cast<float>(column - 16);
    const float d = std::sqrt(dr * dr + dc * dc);
    // Opacity falls with distance from texel (16, 16): at distance 8, v is 180 and becomes 255, at
    // 14 it stays 90, and from 16 outwards it is 0.
    const float t = std::clamp((16.0f - d) * 0.0625f, 0.0f, 1.0f);
    const int v = static_cast<int>(255.0f * std::sqrt(t));
    const auto s = static_cast<std::uint8_t>(v > 128 ? 255 : v);
    return {255, s, s, s};
}

int qualityPaletteIndex(float quality, float maximum)
{
    // The negated comparison also catches NaN, as does the one on quality below.
    if (!(maximum > 0.0f) || !std::isfinite(maximum)) {
        return 0;
    }
    float c = quality;
    if (!(c > 0.0f)) {
        c = 0.0f;
    }
    if (c > maximum) {
        c = maximum;
    }
    const float t = std::sqrt(c / maximum);
    // The root gives low qualities more entries: 25 of 100 gives 8. Full quality reaches 16, hence
    // the clamp to 15.
    return std::clamp(static_cast<int>(16.0f * t), 0, 15);
}

std::array<float, 4> qualityPaletteColour(int index)
{
    const int k = std::clamp(index, 0, 15);
    if (k == 0) {
        return {1.0f, 0.3f, 0.0f, 1.0f};
    }
    if (k <= 3) {
        return {0.9f, 0.4f, 0.1f, 1.0f};
    }
    if (k <= 6) {
        return {0.8f, 0.8f, 0.14f, 1.0f};
    }
    if (k <= 9) {
        return {0.3f, 0.9f, 0.04f, 1.0f};
    }
    if (k <= 11) {
        return {0.1f, 0.95f, 0.02f, 1.0f};
    }
    return {0.0f, 1.0f, 0.0f, 1.0f};
}

float fitDistance(float radius, double tanHalfAngle, float k)
{
    const double r = std::max(radius, 1.0f);
    return static_cast<float>(r / std::sin(std::atan2(k * tanHalfAngle, 1.0)));
}

DragAction dragAction(unsigned buttonMask, unsigned modifierMask, bool toolMode)
{
    const bool shift = (modifierMask & 0x0003u) != 0;
    const bool ctrl = (modifierMask & 0x000Cu) != 0;
    const bool alt = (modifierMask & 0x0030u) != 0;
    if (buttonMask == 1u) {
        // Ctrl in tool mode is tested before Shift, and both before Alt, so Shift with Alt still
        // pans.
        if (toolMode && ctrl) {
            return DragAction::Rotate;
        }
        if (shift) {
            return DragAction::Pan;
        }
    }
    if (alt) {
        return DragAction::Nothing;
    }
    return DragAction::Base;
}

float quantiseFollowDistance(float distance, int step, int maximum)
{
    float d = distance;
    if (step > 0) {
        // With step 10, 37 becomes 30 and 7 becomes 10. The limit comes last, so the result need
        // not be a multiple of the step.
        const float q = std::floor(d / static_cast<float>(step)) * static_cast<float>(step);
        d = q > 0.0f ? q : static_cast<float>(step);
    }
    if (maximum > 0 && d > static_cast<float>(maximum)) {
        d = static_cast<float>(maximum);
    }
    return d;
}

float nextFollowDistance(float previous, float distance, float blend)
{
    const float diff = std::fabs(previous - distance);
    if (previous < 10.0f || diff > distance / 2.0f) {
        return distance;
    }
    return (1.0f - blend) * previous + blend * distance;
}

bool orthoZoomStep(const OrthoBox& box, bool widen, OrthoBox& result)
{
    const double aspect = (box.right - box.left) / (box.top - box.bottom);
    // The step is 3 % of the left edge, which must be negative for widen to grow the box: left -10
    // moves to -10.3.
    double s = box.left * 0.03;
    if (!widen) {
        s = -s;
    }
    if (box.right - s < 0.1) {
        return false;
    }
    result = {box.left + s, box.right - s, box.bottom + s / aspect, box.top - s / aspect};
    return true;
}

int livePointStride(double msPerPoint, std::size_t livePoints, std::size_t otherPoints, double targetMs)
{
    if (!(msPerPoint > 0.0) || !(targetMs > 0.0) || livePoints == 0) {
        return 1;
    }
    const double budget = targetMs / msPerPoint;
    // With a budget of 20000 points and 18000 others, the live points get 5000, so 12000 of them
    // need stride 3.
    const double liveBudget = std::max(budget - static_cast<double>(otherPoints), budget / 4.0);
    if (static_cast<double>(livePoints) <= liveBudget) {
        return 1;
    }
    const double stride = std::ceil(static_cast<double>(livePoints) / std::max(liveBudget, 1.0));
    return stride >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(stride);
}

int liveCloudStride(int sharedStride, std::size_t points, std::size_t minPoints)
{
    // For 1000 points and a minimum of 300 the widest stride is 3, so a shared stride of 8 is cut
    // to 3.
    const std::size_t widest = std::max<std::size_t>(points / std::max<std::size_t>(minPoints, 1), 1);
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(sharedStride, 1)), widest));
}

} // namespace nl::view

// The view container's keys on the view, Alt-click rotation centre, and the
// light-direction handle: a transparent 32 x 32 label over the view's light
// sphere that the user drags to turn the light.
#include "ASGLWidgetContainer.h"

#include "AppContext.h"
#include "ASGLWidget.h"
#include "ASGLWidgetContainerRegistry.h"
#include "BuildInfo.h"
#include "GuideTip.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// True at program start; the first container that shows the handle clears
// it, so that the first-use tip appears at most once per run.
bool& lightTipPending()
{
    static bool pending = true;
    return pending;
}

// An empty function, the initial state, means that the steady clock is used.
std::function<std::int64_t()>& pressClock()
{
    static std::function<std::int64_t()> clock;
    return clock;
}

// Milliseconds of a steady clock (or of the clock tests installed).
std::int64_t pressNowMs()
{
    if (pressClock()) {
        return pressClock()();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The limit is exclusive: presses 499 ms apart make a double press, 500 ms apart do not.
constexpr std::int64_t kDoublePressMs = 500;
constexpr int kHandleSize = 32;
constexpr int kHandleHalf = 16;

// setChecked() does not emit triggered, so only slots on the toggled signal react.
void uncheckLightAction()
{
    if (QAction* light = appctx::mainAction(321)) {
        light->setChecked(false);
    }
}

bool lightActionChecked()
{
    QAction* light = appctx::mainAction(321);
    return light != nullptr && light->isChecked();
}

// Works for Qt maps with string keys. The result is a separate container, and emplace() keeps the
// first value should a key occur twice.
template <typename Map>
std::map<std::string, typename Map::mapped_type> toStdMap(const Map& map)
{
    std::map<std::string, typename Map::mapped_type> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.emplace(it.key().toStdString(), it.value());
    }
    return out;
}

} // namespace

// Lets the next handle placement in a visible container try the tip again; the version stored in
// the configuration can still suppress it.
void ASGLWidgetContainer::resetLightTipPending()
{
    lightTipPending() = true;
}

void ASGLWidgetContainer::setPressClock(std::function<std::int64_t()> clock)
{
    pressClock() = std::move(clock);
}

void ASGLWidgetContainer::pickRotationCenter(const QPoint& pos)
{
    if (m_glWidget == nullptr) {
        return;
    }
    m_glWidget->pickRotationCenter(pos, toStdMap(m_registry->pointCloudGeodes), toStdMap(m_registry->meshGeodes),
                                   toStdMap(m_registry->pointClouds));
}

// Watches without consuming: the base class returns false, so the view and the menu still receive
// each event handled here.
bool ASGLWidgetContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_glWidget) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The modifiers must be exactly Alt; Alt with Shift does not pick. Ctrl+D below is
            // just as strict, while Space works with any modifier.
            if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::AltModifier) {
                pickRotationCenter(mouse->pos());
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_D && key->modifiers() == Qt::ControlModifier) {
                recoveryView();
            } else if (key->key() == Qt::Key_Space) {
                home();
            }
            break;
        }
        case QEvent::Wheel:
            // Turning the wheel over the view ends light adjustment, and the main action is
            // unchecked to match the hidden handle.
            if (lightActionChecked()) {
                setLightDirectionButtonVisible(false);
                uncheckLightAction();
            }
            break;
        default:
            break;
        }
    } else if (watched == m_viewMenu && event->type() == QEvent::MouseMove) {
        highlightViewMenuRow(static_cast<QMouseEvent*>(event)->pos());
    }
    return QWidget::eventFilter(watched, event);
}

// ---- light handle ----

void ASGLWidgetContainer::setLightDirectionButtonVisible(bool visible)
{
    if (visible) {
        // Placed before it is shown, so that it does not appear at an outdated position first.
        placeLightHandle();
    }
    m_lightDirectionLabel->setVisible(visible);
    if (m_glWidget != nullptr) {
        m_glWidget->setLightSphereVisible(visible);
        m_glWidget->requestUpdate();
    }
    // This flag gates the press, move and release handlers. Clearing the drag flag next to it ends
    // a drag in progress, whichever way the handle is switched.
    m_lightAdjusting = visible;
    m_lightDragging = false;
}

void ASGLWidgetContainer::placeLightHandle()
{
    const int side = sidePanelWidth();
    if (m_glWidget != nullptr) {
        // The view gets the same side panel width as the handle calculation below, which keeps
        // sphere and handle aligned.
        m_glWidget->setLightSphereOffset(side);
    }
    const QPoint centre = viewrules::lightHandleCentre({width(), height(), side}, m_lightDirection[0],
                                                       m_lightDirection[1]);
    // A label is moved by its top left corner: a centre of (300, 200) gives the corner (284, 184).
    const QPoint corner = centre - QPoint(kHandleHalf, kHandleHalf);
    NL_INFO << "LightingDirection Move To (" << corner.x() << "," << corner.y() << ")";
    m_lightDirectionLabel->move(corner);
    // While the container is hidden the tip stays pending, so a placement before the first show
    // does not use it up.
    if (lightTipPending() && isVisible()) {
        showLightTipOnce(centre);
        lightTipPending() = false;
    }
}

void ASGLWidgetContainer::showLightTipOnce(const QPoint& centre)
{
    const QString version = QStringLiteral("V%1.%2.%3.%4")
                                .arg(nl::kVersionMajor)
                                .arg(nl::kVersionMinor)
                                .arg(nl::kVersionPatch)
                                .arg(nl::kVersionBuild);
    // The configuration remembers the version that last offered the tip, so it comes back only
    // when the version text differs.
    if (NaloScanConfig::getVersionLightdirection() == version) {
        return;
    }
    // Stored before the tip is created, so the version counts as done even if showTip() returns
    // null.
    NaloScanConfig::setVersionLightdirection(version);
    m_lightGuideTip = GuideTip::showTip(tr("光源"),
                                        tr("点击拖动图标可调整光照方向，双击图标可恢复至初始方向，"
                                           "点击图标以外的区域可关闭光照调整"),
                                        centre.x() - 34, centre.y() + 14, 0, parentWidget());
    if (m_lightGuideTip == nullptr) {
        return;
    }
    m_lightGuideTipShown = true;
    // The tip can go away by itself; resetting both members avoids a dangling pointer and keeps
    // the next press from being spent on a tip that is gone.
    connect(m_lightGuideTip, &QObject::destroyed, this, [this] {
        m_lightGuideTip = nullptr;
        m_lightGuideTipShown = false;
    });
}

void ASGLWidgetContainer::storeLightDirection()
{
    if (m_lightDirection.size() >= 2) {
        NaloScanConfig::setLightingDirection(viewrules::lightingDirectionText(m_lightDirection[0], m_lightDirection[1]));
    }
}

void ASGLWidgetContainer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_lightAdjusting && m_lightDirectionLabel != nullptr) {
        const std::int64_t now = pressNowMs();
        // Presses at 1000 and 1400 ms are 400 ms apart and count as double. The absolute value
        // keeps the test meaningful if an installed clock steps back. The tick is updated by every
        // left press during adjustment, including one that only dismisses the tip.
        m_doubleClicked = std::llabs(now - m_lastPressTick) < kDoublePressMs;
        m_lastPressTick = now;
        if (m_lightGuideTipShown) {
            // The press only dismisses the tip.
            m_lightGuideTipShown = false;
        } else {
            const QPoint handle = m_lightDirectionLabel->pos();
            const QPoint p = event->pos();
            // Both edges are included: a handle at x = 284 accepts 284 to 316.
            const bool onHandle = p.x() >= handle.x() && p.x() <= handle.x() + kHandleSize && p.y() >= handle.y()
                                  && p.y() <= handle.y() + kHandleSize;
            if (onHandle && m_doubleClicked) {
                // Must be set before the handle is shown again below, because placeLightHandle()
                // computes the position from it. That call also clears the drag flag, so a double
                // press does not start a drag.
                m_lightDirection = {viewrules::kDefaultLightX, viewrules::kDefaultLightY};
                if (m_glWidget != nullptr) {
                    m_glWidget->setLightDirection(viewrules::kDefaultLightX, viewrules::kDefaultLightY);
                    m_glWidget->requestUpdate();
                }
                storeLightDirection();
                setLightDirectionButtonVisible(true);
            } else if (onHandle) {
                m_lightDragging = true;
                // Both start points are kept so that each move is measured from the press and not
                // from the previous move.
                m_dragStartHandlePos = handle;
                m_dragStartMousePos = p;
            } else {
                // A press beside the handle ends the adjustment. The release that follows then
                // finds m_lightAdjusting false and stores nothing.
                setLightDirectionButtonVisible(false);
                m_lightAdjusting = false;
                uncheckLightAction();
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void ASGLWidgetContainer::mouseMoveEvent(QMouseEvent* event)
{
    if (m_lightAdjusting && m_lightDirectionLabel != nullptr && m_lightDragging) {
        const viewrules::LightHandleArea area{width(), height(), sidePanelWidth()};
        // With the handle at (284, 184) and the press at (290, 190), a move to (310, 195) asks for
        // (304, 189) before clamping. Since the offset counts from the press, a mouse that leaves
        // the allowed area and returns finds the handle under it again.
        const QPoint corner =
            viewrules::clampLightHandle(area, m_dragStartHandlePos + (event->pos() - m_dragStartMousePos));
        m_lightDirectionLabel->move(corner);
        float x = 0.0f;
        float y = 0.0f;
        // Taken from the clamped corner, so the light matches the place where the handle really
        // is.
        viewrules::lightFractions(area, corner, x, y);
        if (m_glWidget != nullptr) {
            m_glWidget->setLightSphereOffset(area.sidePanel);
            m_glWidget->setLightDirection(x, y);
            m_glWidget->moveLightSphere(x, y);
            m_glWidget->requestUpdate();
        }
        // Kept in memory during the drag; mouseReleaseEvent() writes it to the configuration once
        // instead of on each move.
        m_lightDirection = {x, y};
    }
    QWidget::mouseMoveEvent(event);
}

void ASGLWidgetContainer::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_lightAdjusting) {
        m_lightDragging = false;
        storeLightDirection();
    }
    QWidget::mouseReleaseEvent(event);
}

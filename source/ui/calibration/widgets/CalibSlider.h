#pragma once

#include "CalibBarRules.h"

#include <QColor>
#include <QWidget>

#include <map>
#include <memory>

class QVariantAnimation;

namespace nl {
class Logger;
}

// A painted, read-only pose bar: a live measurement against a scale with keyed
// target zones. The handle follows each accepted reading with a short
// animation. It takes no input; its owner sets scale, zones and values.
class CalibSlider : public QWidget
{
    Q_OBJECT

public:
    using ValidPos = calibbars::ValidPos;

    explicit CalibSlider(QWidget* parent = nullptr);
    ~CalibSlider() override;

    // Scale. A max not above min is refused (nothing changes, a warning is
    // logged). Emits sigValidUpdate when the scale changed.
    void setScale(int min, int max);
    int scaleMin() const { return m_scaleMin; }
    int scaleMax() const { return m_scaleMax; }

    // A new reading (see calibbars::takeReading).
    void setValue(float value);
    float value() const { return m_targetValue; }
    float shownValue() const { return m_shownValue; }
    int outOfScaleCount() const { return m_outOfScaleCount; }

    void setHandleVisible(bool visible);
    bool isHandleVisible() const { return m_handleVisible; }

    // Zones. A zone with start >= end is not added.
    void addValidPos(int key, int start, int end, bool visible, bool done, bool target);
    void addValidPos(int key, const ValidPos& pos);
    void eraseValidPos(int key);
    void clearValidPos();
    ValidPos validPos(int key) const;
    const std::map<int, ValidPos>& validPositions() const { return m_validPositions; }
    void setValidPosVisible(int key, bool visible);
    void setValidPosDone(int key, bool done);
    void setValidPosTarget(int key, bool target);
    void setAllValidPosVisible(bool visible);
    bool isValidPosVisible(int key) const;
    bool isValidPosDone(int key) const;

    // Pixel along the axis; -1 outside the scale or for an unknown key.
    int valueToPos(int value) const;
    int validPosCenter(int key) const;
    double crossSize() const;

    void setHorizontal(bool horizontal);
    bool isHorizontal() const { return m_horizontal; }
    void setReversed(bool reversed);
    bool isReversed() const { return m_reversed; }
    void setTicksVisible(bool visible);
    bool ticksVisible() const { return m_ticksVisible; }
    void setGrooveThickness(int thickness);
    void setTickLength(int minor, int major);

    void setGrooveColor(const QColor& color);
    void setZoneColor(const QColor& color);
    void setZoneBorderColor(const QColor& color);
    void setDoneZoneColor(const QColor& color);
    void setDoneZoneBorderColor(const QColor& color);
    void setTargetZoneColor(const QColor& color);
    void setTargetZoneBorderColor(const QColor& color);
    void setHandleColor(const QColor& color);
    void setHandleBorderColor(const QColor& color);
    void setHandleInZoneColor(const QColor& color);
    void setHandleInZoneBorderColor(const QColor& color);

signals:
    void sigValidPosAdd(int key, int centre);
    void sigValidPosErase(int key);
    void sigValidPosClear();
    void sigValidUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    calibbars::BarGeometry geometryNow() const;
    void storeColor(QColor& member, const QColor& color);
    void setFlag(int key, bool ValidPos::*flag, bool value);

    std::shared_ptr<nl::Logger> m_logger;
    bool m_horizontal = true;
    int m_scaleMin = 0;
    int m_scaleMax = 100;
    float m_shownValue = 0.0F;
    float m_targetValue = 0.0F;
    bool m_handleVisible = true;
    std::map<int, ValidPos> m_validPositions;
    int m_grooveThickness = 30;
    QColor m_grooveColor{0x00, 0x00, 0x00};
    QColor m_zoneColor{0x85, 0x85, 0x85};
    QColor m_zoneBorderColor{0xC8, 0xC8, 0xC8};
    QColor m_doneZoneColor{0x73, 0xC9, 0x00};
    QColor m_doneZoneBorderColor{0x73, 0xC9, 0x00};
    QColor m_targetZoneColor{0x73, 0xC9, 0x00};
    QColor m_targetZoneBorderColor{0x3B, 0x67, 0x00};
    QColor m_handleColor{0xFF, 0x55, 0x57};
    QColor m_handleBorderColor{0xFF, 0x55, 0x57};
    QColor m_handleInZoneColor{119, 187, 28, 140};
    QColor m_handleInZoneBorderColor{0x73, 0xC9, 0x00};
    bool m_reversed = false;
    bool m_ticksVisible = false;
    int m_majorTickLength = 12;
    int m_minorTickLength = 8;
    QVariantAnimation* m_animation = nullptr;
    int m_outOfScaleCount = 0;
};

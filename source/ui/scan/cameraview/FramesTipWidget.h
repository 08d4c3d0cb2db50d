#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QEvent;
class QLabel;
class QTimer;

// The transparent overlay that shows, during a scan, how many frames (or
// framework points) have been gathered and, with frame logging on, the
// frame rate over the last ten seconds: "Frames:" "120(3.5fps)". The main
// window places it over its central widget and feeds it every new count.
// GUI thread only.
class FramesTipWidget : public QWidget
{
    Q_OBJECT

public:
    // Tip types of setTipType.
    enum TipType : int
    {
        FramesTip = 0,
        FrameworkPointsTip = 1,
    };
    // How often the frame rate is measured.
    static constexpr int kFpsPeriodMs = 10000;

    // frameLogSwitch answers whether frame logging is on (asked with every
    // count); without one it is off.
    explicit FramesTipWidget(QWidget* parent = nullptr, std::function<bool()> frameLogSwitch = {});
    ~FramesTipWidget() override;

    // The count as decimal text (0 when it is not a number). A positive
    // count starts the rate measurement, 0 stops it and resets the rate.
    void setFramesCount(const QString& count);
    // 0 frames, 1 framework points; another value is kept and leaves the
    // title as it is.
    void setTipType(int type);
    int tipType() const { return m_tipType; }

public slots:
    // One measurement period is over: the rate becomes the count gained in
    // it per second ("0" when it did not grow). Shown with the next count.
    void slotFpsTimeout();

protected:
    void changeEvent(QEvent* event) override;

private:
    void initWidget();
    void updateTipText();

    QLabel* m_titleLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    int m_tipType = FramesTip;
    QTimer* m_fpsTimer = nullptr;
    int m_lastCount = 0;
    int m_currentCount = 0;
    QString m_fpsText = QStringLiteral("0");
    std::function<bool()> m_frameLogSwitch;
};

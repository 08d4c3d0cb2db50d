#pragma once

#include <QLabel>

#include <functional>

class QTimer;

// A short message over the camera picture ("数据采集成功"): centred in its
// parent, it stays for a while, then hides and runs a callback.
class CalibCollectionComple : public QLabel
{
    Q_OBJECT

public:
    explicit CalibCollectionComple(QWidget* parent = nullptr);

    // Shows text for intervalMs, then hides the label and runs callback; dx
    // and dy shift the label from the centre of its parent. A new call while
    // showing replaces text, time and callback (the old one never runs).
    void showText(QString text, std::function<void()> callback, int intervalMs, int dx, int dy);

protected:
    // For variants: their object name, height and margins; logStop: whether
    // stopping a running message is logged.
    CalibCollectionComple(QWidget* parent, const QString& objectName, int height, const QMargins& margins,
                          bool logStop);

private:
    void onExpired();

    QTimer* m_timer = nullptr;
    std::function<void()> m_callback;
    bool m_logStop = true;
};

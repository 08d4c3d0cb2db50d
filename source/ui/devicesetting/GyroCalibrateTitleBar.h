#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

class QPushButton;

// The gyro calibration window's own title bar: the title, a maximise /
// restore button and a close button on the white window. Dragging it moves
// the parent window.
class GyroCalibrateTitleBar : public QFrame
{
    Q_OBJECT

public:
    GyroCalibrateTitleBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // The maximise button's look: restore (while maximised) or maximise.
    void setRestoreIcon();
    void setMaximizeIcon();

    // The button style of an icon family ("maximize2", "restore2", "close2").
    static QString buttonLook(const QString& icon);

signals:
    void sigClose();
    void sigMaxOrNormal();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    QPushButton* m_maxButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    class QLabel* m_titleLabel = nullptr;
    bool m_pressed = false;
    QPoint m_lastGlobalPos;
};

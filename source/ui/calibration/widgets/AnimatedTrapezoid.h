#pragma once

#include <QPixmap>
#include <QWidget>

#include <memory>

class QPropertyAnimation;

// A transparent overlay across which a band of light sweeps from the top to
// the bottom again and again. The sweep starts once the overlay has a height.
class AnimatedTrapezoid : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int y READ bandTop WRITE setY)

public:
    explicit AnimatedTrapezoid(QWidget* parent = nullptr);
    ~AnimatedTrapezoid() override;

    void setY(int y);
    int bandTop() const { return m_y; }
    int lightHeight() const { return m_lightHeight; }
    QPropertyAnimation* animation() const { return m_animation.get(); }

public slots:
    void restartAnimation();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_y = -100;
    int m_lightHeight = 0;
    std::unique_ptr<QPropertyAnimation> m_animation;
    QPixmap m_lightPixmap;
    double m_speed = 0.15;
};

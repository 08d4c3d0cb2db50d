#pragma once

#include <QDialog>
#include <QLayout>
#include <QPoint>

class NlTitleBar;
class QVBoxLayout;

// Base of the application's own dialogs: a frameless, translucent dialog
// that paints its own dark rounded panel with a soft shadow, carries its own
// title bar with the buttons chosen by window-flag bits, can be moved by its
// title strip and resized by its edges and corners, and ignores Escape.
// Subclasses put their layout on the content area with setContentLayout.
class NlDialog : public QDialog
{
    Q_OBJECT

public:
    enum ResizeRegion {
        RegionNone = 0,
        RegionTitle = 1,
        RegionLeft = 2,
        RegionRight = 3,
        RegionTop = 4,
        RegionBottom = 5,
        RegionTopLeft = 6,
        RegionBottomLeft = 7,
        RegionTopRight = 8,
        RegionBottomRight = 9,
    };

    explicit NlDialog(QWidget* parent = nullptr,
                      Qt::WindowFlags titleButtons = Qt::Dialog | Qt::WindowCloseButtonHint);
    ~NlDialog() override;

    void setTitle(const QString& title);
    void setContentLayout(QLayout* layout);
    void setSizeConstraint(QLayout::SizeConstraint constraint);

    // Stores the flags and rebuilds the title buttons.
    void setTitleButtons(Qt::WindowFlags titleButtons);
    Qt::WindowFlags titleButtons() const;

    // false sets every lock not yet set; a lock once set stays.
    void setResizable(bool resizable);

    // Panel size: the widget gets twice the shadow width more in each fixed
    // direction, and the matching resize lock is set.
    void setFixedWidth(int w);
    void setFixedHeight(int h);
    void setFixedSize(int w, int h);
    void setFixedSize(const QSize& size);
    bool isWidthLocked() const;
    bool isHeightLocked() const;

    void setTitleHeight(int h);
    void setBorderRadius(int radius);
    void setCloseOnSigClose(bool close);

public slots:
    // Emits sigClose(), then closes the dialog unless setCloseOnSigClose(false).
    void slotClose();

signals:
    void sigClose();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isMovable() const;
    void updateRegion(const QPoint& pos);
    void keepTitleOnScreen();
    void resizeByRegion(const QPoint& globalPos, const QPoint& pos);

    NlTitleBar* m_titleBar = nullptr;
    QWidget* m_contentWidget = nullptr;
    int m_region = RegionNone;
    bool m_pressed = false;
    QVBoxLayout* m_mainLayout = nullptr;
    Qt::WindowFlags m_titleButtons;
    int m_shadowWidth = 5;
    int m_radius = 8;
    QPoint m_pressPos;
    bool m_widthLocked = false;
    bool m_heightLocked = false;
    bool m_closeOnSigClose = true;
};

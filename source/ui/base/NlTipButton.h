#pragma once

#include <QPushButton>

class CommonGifTip;
class CommonTip;
class QTimer;

namespace nl {

// A help button that owns a text tip and an animation tip and shows one of
// them when the pointer rests on it (500 ms) or when it is clicked.
//   positionMode: 0 beside the cursor, flipped at the screen edges;
//                 1 cursor plus offset.
//   tipKind:      0 text tip, 1 animation tip, other: nothing.
//   triggerMode:  0 hover; 1 left click; 2 hover, and any click re-shows;
//                 other: never.
class NlTipButton : public QPushButton
{
    Q_OBJECT

public:
    NlTipButton(const QString& title, const QString& text, const QString& linkText, QWidget* parent = nullptr,
                int tipWidth = 350, int positionMode = 1, int tipKind = 0, int triggerMode = 0,
                bool toolTipWindow = true);

    void setTipContent(const QString& title, const QString& text, const QString& linkText, int width);
    void setTipTitle(const QString& title);
    void setTipText(const QString& text);
    void updateTipWidth();
    void setTipTitleVisible(bool visible);
    void setTipTextVisible(bool visible);
    void setTipGif(const QString& path);
    void setTipGifSize(int w, int h);
    void setPositionMode(int mode);
    void setTriggerMode(int mode);
    void setTipOffset(int dx, int dy);
    void updateTipPosition();

    CommonTip* tip() const { return m_tip; }
    CommonGifTip* gifTip() const { return m_gifTip; }
    QTimer* hoverTimer() const { return m_hoverTimer; }
    int positionMode() const { return m_positionMode; }

    // Top-left corner of a tip of frame size `frame` for the cursor at c.
    // Mode 0 needs the available area of the cursor's screen (`screenFound`
    // false: not moved). False when the tip is not moved.
    static bool tipPosition(int mode, const QPoint& c, const QSize& frame, bool screenFound, const QRect& available,
                            int offsetX, int offsetY, QPoint* position);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showTip();
    // Shows the tip; a plain tip gets a close button when closable.
    void showTipClosable(bool closable);
    void placeTip(QWidget* tip);

    CommonTip* m_tip = nullptr;
    CommonGifTip* m_gifTip = nullptr;
    int m_positionMode = 1;
    int m_triggerMode = 0;
    int m_offsetX = 0;
    int m_offsetY = 1;
    QTimer* m_hoverTimer = nullptr;
    int m_tipKind = 0;
};

} // namespace nl

#pragma once

#include <QDockWidget>
#include <QPointer>
#include <QPushButton>

class QMainWindow;

// A dock for a side panel of the main window: no title bar, never floating,
// and a narrow button on the edge of the central view that shows or hides
// the panel. The button is the main window's child; it is visible exactly
// while the dock is.
class NlDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    enum Side
    {
        Left = 1,
        Right = 2,
    };

    // side: 1 left, 2 right.
    NlDockWidget(QWidget* content, int side, QMainWindow* mainWindow);
    ~NlDockWidget() override;

    int side() const { return m_side; }
    QPushButton* expandButton() const { return m_button; }

    // Where the button of a side sits for a central view with the geometry
    // central (in main-window coordinates): vertically centred on it, on
    // its left or right edge; x 0 for another side.
    static QPoint expandButtonPosition(int side, const QRect& central, const QSize& button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeButton();
    void updateToolTip();

    int m_side = 0;
    QPointer<QPushButton> m_button;
    QPointer<QWidget> m_central;
};

#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The hint bubble that introduces a feature the first time the user meets
// it: a dark box with an optional title and close button, a wrapped text,
// and an arrow on its top edge. It closes on the next mouse press outside
// it or any wheel event; a closed tip deletes itself and leaves no event
// filter behind.
class GuideTip : public QDialog
{
    Q_OBJECT

public:
    GuideTip(const QString& title, const QString& text, int x, int y, int arrowDirection, QWidget* anchor);
    GuideTip(const QString& title, const QString& text, int arrowDirection, QWidget* parent);
    ~GuideTip() override;

    // A null anchor stands for the main window (see nlTopWindow). (x, y) is
    // in the anchor's coordinates, for showTipAt a global position.
    static GuideTip* showTip(const QString& title, const QString& text, int x, int y, int arrowDirection,
                             QWidget* anchor = nullptr);
    static GuideTip* showTip(const QString& title, const QString& text, const QPoint& p, int arrowDirection,
                             QWidget* anchor = nullptr);
    static GuideTip* showTipAt(const QString& text, int x, int y, int arrowDirection, QWidget* anchor = nullptr);

    QPoint tipPosition(const QPoint& p, int arrowDirection);
    // The top-left corner for a tip of size `size` whose arrow points at p.
    static QPoint tipPosition(const QPoint& p, int arrowDirection, const QSize& size);

    // Tips that exist now (shown or not yet deleted).
    static int liveCount();

    QLabel* textLabel() const { return m_textLabel; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QPushButton* closeButton() const { return m_closeButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build(const QString& title, const QString& text);
    void placeAt(const QPoint& global);

    QLabel* m_textLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
    int m_arrowDirection = 0;
    bool m_pointerOutside = true;
};

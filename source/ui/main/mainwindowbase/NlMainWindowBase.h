#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSize>

class QLabel;
class QMenuBar;
class QToolBar;
class QToolButton;

// The frameless main window the program's main window derives from. It
// draws its own title row (version, quick-access tool bar, menu bar, the
// window title centred, minimise / maximise / close), moves the window when
// the title row or the menu bar is dragged, maximises or restores it on a
// double-click and rounds its corners while it is in the normal state.
// Maximising is left to the window manager, which fits the window to the
// work area; the window has no resizable edges of its own.
class NlMainWindowBase : public QMainWindow
{
    Q_OBJECT

public:
    explicit NlMainWindowBase(QWidget* parent = nullptr);
    ~NlMainWindowBase() override;

    // "Nalo Scan <major>.<minor>.<patch> Tovani".
    static QString versionTitle();

    // The looks of the title row; the application adds it to its style
    // sheet.
    static QString styleSheetFragment();

    // The window shape in a state: the corners cut with a 4 px radius in
    // the normal state, the whole rectangle (an empty region, no mask) when
    // maximised.
    static QRegion windowMask(const QSize& size, bool maximised);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    QMenuBar* m_menuBar = nullptr;        // receives the main menus
    QToolBar* m_topLeftBar = nullptr;     // "topLeftBar": quick-access actions
    QToolBar* m_systemBar = nullptr;      // "systemBar": the window buttons
    QLabel* m_mainTitleLabel = nullptr;   // "mainTitleLabel": the window title
    QToolButton* m_maxButton = nullptr;   // maximise / restore
    QWidget* m_titleBar = nullptr;        // "titleBar": the whole title row

private:
    void toggleMaximised();
    void dragTo(const QPoint& cursor);
    void updateMaxIcon();

    // Global position where the current drag was last anchored; null while
    // no drag is in progress.
    QPoint m_dragAnchor;
    // The size and state the current mask was made for.
    QSize m_maskSize;
    bool m_maskMaximised = false;
    bool m_maskSet = false;
};

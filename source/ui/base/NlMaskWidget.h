#pragma once

#include <QWidget>

// Darkens a window while a modal dialog is open over it: shown over its
// parent when a modal window gains focus (unless the active modal widget
// carries the property "dontShowMask" = true), hidden again once no modal
// window is left. One mask serves the whole process.
class NlMaskWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NlMaskWidget(QWidget* parent = nullptr);

    // The shared mask, created on the first call. It covers the main window:
    // the first visible top-level main window, else the first visible
    // top-level widget, at creation; setCoveredWindow changes it. A mask
    // whose window was destroyed is made again.
    static NlMaskWidget* instance();
    static void setCoveredWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

#pragma once

#include "BaseWidget.h"

class QLabel;
class QSlider;

// The small modal panel shown while a long calibration step runs (above all
// while the check result is computed): one line of text over a red progress
// bar that the owner advances. The owner hides it with hide().
//
// GUI thread only.
class CalibWaitCheckWidget : public BaseWidget
{
    Q_OBJECT

public:
    explicit CalibWaitCheckWidget(QWidget* parent);
    ~CalibWaitCheckWidget() override;

    // Bar back to 0, the text shown, the panel centred over its parent and
    // shown.
    void showWithText(const QString& text);

    // 0 to 100.
    void setProgress(int value);
    int progress() const;

private:
    void initUi();
    void centreOnParent();

    QLabel* infoLabel = nullptr;
    QSlider* progressBar = nullptr;
};

#pragma once

#include <QFrame>
#include <QPoint>

class QLabel;
class QPushButton;
class SwitchButton;

// The title bar that frameless windows place at the top of their own layout:
// a title and up to six buttons (pin, settings, feedback, minimise, maximise,
// close). Dragging it moves the parent widget, a double click maximises or
// restores, and every button is reported as a signal for the owner to act on.
class WidgetTitleBar : public QFrame
{
    Q_OBJECT

public:
    explicit WidgetTitleBar(QWidget* parent = nullptr, bool compact = false, bool centred = false);
    ~WidgetTitleBar() override;

    void setTitle(const QString& title);

    // Hide the button when true, show it when false.
    void setCloseBtnHidden(bool hidden);
    void setMaxBtnHidden(bool hidden);
    void setHideBtnHidden(bool hidden);
    void setFixedBtnHidden(bool hidden);
    void showCloseBtn();
    void hideCloseBtn();

    // Show the button when true, hide it when false.
    void setSettingBtnVisible(bool visible);
    void setFeedbackBtnVisible(bool visible);

    // Set the state of the maximise or the pin switch; no signal of the bar.
    void setMaxBtnChoose(bool choose);
    void setFixedBtnChoose(bool choose);

    void setCloseBtnImage(const QString& imagePath, const QString& toolTip);
    void setLightStyle();
    void retranslate();

signals:
    void sigClose();
    void sigMaxOrNormal();
    void sigMaxOrNormal1(bool maximized);
    void sigFixed(bool fixed);
    void sigHide();
    void sigSettingBtnClicked();
    void sigFeedbackBtnClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onMaxButtonClicked();
    void onFixedButtonClicked();

    bool m_pressed = false;
    QPoint m_lastGlobalPos;
    QLabel* m_titleLabel = nullptr;
    SwitchButton* m_fixedBtn = nullptr;
    QPushButton* m_hideBtn = nullptr;
    SwitchButton* m_bigBtn = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_settingBtn = nullptr;
    QPushButton* m_feedbackBtn = nullptr;
    bool m_centred = false;
};

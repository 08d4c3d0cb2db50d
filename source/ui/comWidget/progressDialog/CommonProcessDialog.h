#pragma once

#include "NlProcessDialog.h"

class NlDefaultButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StripedProgressBar;
class WaitingDialog;

// The value progress dialog: a text, a striped bar that never moves
// backwards within one run, an optional tip line and, by type, buttons:
// 0 the right button only, 1 left and right buttons, 2 no buttons.
// The title bar shows no close button and Escape does nothing; the caller
// closes the dialog when its work ends (or the left button does).
class CommonProcessDialog : public NlProcessDialog
{
    Q_OBJECT

public:
    CommonProcessDialog(int type, const QString& title, const QString& text, const QString& rightText,
                        const QString& leftText, QWidget* parent = nullptr);
    ~CommonProcessDialog() override;

    void setText(const QString& text, bool wrap = true);
    void setTipText(const QString& text, bool wrap = true);
    // Same as setValue.
    void setProgressValue(int value);
    void setButtonsEnabled(bool enabled);
    void setWaitingVisible(bool visible);
    void hideCloseButton();
    void showCloseButton();

    // Flags the callers keep on the dialog; the dialog never reads them.
    void setCancelable(bool cancelable);
    bool isCancelable() const;
    void setClosable(bool closable);
    bool isClosable() const;

    // 0 at first, 1 after the right button, 2 after the left button.
    int buttonResult() const;

    Q_INVOKABLE void setValue(int value);
    Q_INVOKABLE int getValue() const;

    void updateProgress(int value) override;

signals:
    void sigCloseClick();
    void sigLeftBtnClick();
    void sigRightBtnClick();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_contentLayout = nullptr;
    QString m_title;
    QString m_text;
    QString m_tipText;
    QString m_rightText;
    QString m_leftText;
    QLabel* m_textLabel = nullptr;
    StripedProgressBar* m_progressBar = nullptr;
    QLabel* m_tipLabel = nullptr;
    NlDefaultButton* m_rightButton = nullptr;
    QPushButton* m_leftButton = nullptr;
    WaitingDialog* m_waitingDialog = nullptr;
    int m_type = 0;
    int m_result = 0;
    bool m_cancelable = true;
    bool m_closable = true;
    int m_shadowWidth = 6;
};

#pragma once

#include <QDialog>

class NlDefaultButton;
class NlNormalButton;
class QLabel;
class QVBoxLayout;
class WidgetTitleBar;

// The two-button question asked before anything irreversible or noteworthy.
// Callers run exec() and read clickResult: 1 the right (confirm) button, 2
// the left (cancel) button, 3 the title-bar close, 0 closed otherwise
// (Escape), which no caller takes as a confirmation.
class CommonDialog : public QDialog
{
    Q_OBJECT

public:
    // buttonsMode: 0 confirm only, 1 cancel and confirm, 2 no buttons.
    // iconType: 0 success, 1 warning, 2 error, 3 none, other: iconPath.
    CommonDialog(int buttonsMode, int iconType, const QString& title, const QString& message,
                 const QString& detail, const QString& okText, const QString& cancelText,
                 QWidget* parent = nullptr, const QString& iconPath = QString());
    ~CommonDialog() override;

    void setCloseBtnVisible(bool visible);
    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setOkText(const QString& text);
    void setLightStyle();
    bool isLightStyle() const { return m_lightStyle; }

    // Width rule of the message label: 0 keeps the natural width (at most
    // 270), otherwise the fixed width of a wrapped message.
    static int wrappedMessageWidth(int textWidth, bool hasIcon);
    // The icon label's style sheet for an icon type.
    static QString iconStyleSheet(int iconType, const QString& iconPath);

    int clickResult = 0;

signals:
    void sigLeftBtnClick();
    void sigRightBtnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_mainLayout = nullptr;
    int m_buttonsMode = 0;
    int m_iconType = 0;
    QString m_title;
    QString m_message;
    QString m_detail;
    QString m_okText;
    QString m_cancelText;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_detailLabel = nullptr;
    NlDefaultButton* m_okButton = nullptr;
    NlNormalButton* m_cancelButton = nullptr;
    int m_shadowWidth = 6;
    bool m_lightStyle = false;
};
